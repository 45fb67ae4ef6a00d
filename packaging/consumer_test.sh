#!/usr/bin/env bash
# The install as a stranger uses it: installed into a staging prefix, moved
# elsewhere (it must not care), its headers each compiled alone, a host built
# outside the tree against it twice (find_package, pkg-config), each host
# reading a report through the installed module from the installed service,
# and the man pages holding every option --help lists.
# usage: consumer_test.sh BUILD_DIR WORK_DIR
source "$(dirname "$0")/test_lib.sh"
BUILD="$(realpath "$1")"
WORK="$(realpath -m "$2")"
HERE="$(cd "$(dirname "$0")" && pwd)"
rm -rf "$WORK"
mkdir -p "$WORK/tmp"
trap stop_service EXIT
unset HR_COM_REGISTRY
export TMPDIR="$WORK/tmp"

cmake --install "$BUILD" --prefix "$WORK/stage" >/dev/null
mv "$WORK/stage" "$WORK/prefix"
PREFIX="$WORK/prefix"

# Every installed header stands alone on the installed ones.
INCLUDE="$PREFIX/include/hrreport"
(cd "$INCLUDE" && find . -name '*.h' -printf '%P\n') | sort >"$WORK/headers"
[ -s "$WORK/headers" ] || fail "no headers installed"
xargs -P 4 -I{} sh -c 'printf "#include <%s>\n" "$1" | c++ -std=c++20 -fsyntax-only -I "$2" -x c++ - \
  || { echo "installed header $1 does not compile alone" >&2; exit 255; }' _ {} "$INCLUDE" <"$WORK/headers"

# find_package
cmake -S "$HERE/consumer" -B "$WORK/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$PREFIX" >/dev/null
cmake --build "$WORK/cmake" >/dev/null
cmake_module="$(cat "$WORK/cmake/module_path.txt")"
[ "${cmake_module#"$PREFIX"/}" != "$cmake_module" ] || fail "find_package's module is not the installed one: $cmake_module"

# pkg-config
export PKG_CONFIG_PATH="$(dirname "$(find "$PREFIX" -name hrreport.pc)")"
[ "$(pkg-config --modversion hrreport)" = "$("$PREFIX/bin/hrreport" --version | cut -d' ' -f2)" ] \
  || fail "pkg-config's version is not hrreport's"
# shellcheck disable=SC2046
c++ -std=c++20 "$HERE/consumer/host.cpp" -o "$WORK/pc-consumer" $(pkg-config --cflags --libs hrreport) -ldl
pc_module="$(pkg-config --variable=module hrreport)"
[ -f "$pc_module" ] || fail "pkg-config names no installed module: $pc_module"

start_service "$PREFIX/bin/hrservice" "$WORK"
for host in "$WORK/cmake/consumer $cmake_module" "$WORK/pc-consumer $pc_module"; do
  read -r program module <<<"$host"
  got="$(timeout 60 "$program" "$module" "$URL" 7 1 2)" || fail "$program (status $?)"
  [ "$got" = "Finance" ] || fail "$program read \"$got\""
done
check_report "$PREFIX/bin/hrreport"
stop_service

for program in hrreport hrservice; do
  page="$PREFIX/share/man/man1/$program.1"
  [ -f "$page" ] || fail "no man page for $program"
  for option in $("$PREFIX/bin/$program" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    sed 's/\\-/-/g' "$page" | grep -q -- "$option" || fail "the man page of $program lacks $option"
  done
done
echo "installed package: headers, find_package and pkg-config hosts, man pages all good"
