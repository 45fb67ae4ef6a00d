# Shared by the project's commands: package set-up and the build.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${HR_BUILD:-$ROOT/build}"

PACKAGES=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libcurl4-openssl-dev libpugixml-dev libcpp-httplib-dev libsqlite3-dev zlib1g-dev
          libcrypt-dev gsoap libgsoap-dev libdeflate-dev libboost-dev help2man dpkg-dev
          libxlsxwriter-dev)
# Only the tests need these: the export checks read the files with Python's
# own readers and render the HTML export in headless Chromium.
TEST_PACKAGES=(python3 chromium)
# Only scripts/fuzz needs these: libFuzzer comes with clang's runtime.
FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev)

# hrreport's text tables measure display width by East Asian Width with utf8proc.
PACKAGES+=(libutf8proc-dev)

# Installs the Debian packages that are missing (as root), or says how.
ensure_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "installing: ${missing[*]}" >&2
    DEBIAN_FRONTEND=noninteractive apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  else
    echo "missing packages; run:" >&2
    echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
}

# configure_and_build <build dir> [cmake options...]
configure_and_build() {
  local dir="$1"; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir"
}

# --- The Windows target: a 32-bit cross build run under Wine -----------------

WIN_BUILD="${HR_WIN_BUILD:-$ROOT/build-win}"
# Libraries built for the target, kept outside the build so a clean build keeps them.
WIN_DEPS="${HR_WIN_DEPS:-$ROOT/build-win-deps}"
WIN_TOOLCHAIN="$ROOT/cmake/mingw-i686.cmake"
WIN_PACKAGES=(g++-mingw-w64-i686 libz-mingw-w64-dev googletest dpkg-dev locales wine wine32:i386)

# The packages of the Windows target that are not installed (Wine needs i386).
missing_windows_packages() {
  for p in "${WIN_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}

# Installs the cross toolchain and Wine when missing (as root), or says how and fails.
ensure_windows_packages() {
  local missing
  mapfile -t missing < <(missing_windows_packages)
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages for the Windows build; run:" >&2
    echo "  sudo dpkg --add-architecture i386 && sudo apt-get update" >&2
    echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
    return 1
  fi
  echo "installing: ${missing[*]}" >&2
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  DEBIAN_FRONTEND=noninteractive apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# The source archives of the machine's own apt sources, as one-line "deb-src"
# entries: every archive its sources files name (one-line .list files and
# deb822 .sources files) for this release's suites (bookworm, bookworm-updates,
# ...), so whatever mirror the machine uses serves the sources too. Other
# suites (third-party archives) are left out. Reads the files given, else the
# machine's.
apt_source_archives() {
  local codename
  codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
  local files=("$@") f
  if [ ${#files[@]} -eq 0 ]; then
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] && files+=("$f")
    done
  fi
  [ ${#files[@]} -gt 0 ] || return 0
  awk -v codename="$codename" '
    function ours(suite) { return suite == codename || index(suite, codename "-") == 1 || index(suite, codename "/") == 1 }
    function emit(opts, uri, suite, comps) { if (ours(suite)) print "deb-src " opts uri " " suite " " comps }
    function stanza(   n, i, j, uris, suites, opts) {
      if (types ~ /(^| )deb(-src)?( |$)/ && enabled != "no" && uri_list != "") {
        opts = signed_by != "" ? "[signed-by=" signed_by "] " : ""
        n = split(uri_list, uris, " "); m = split(suite_list, suites, " ")
        for (i = 1; i <= n; i++) for (j = 1; j <= m; j++) emit(opts, uris[i], suites[j], comps)
      }
      types = ""; uri_list = ""; suite_list = ""; comps = ""; signed_by = ""; enabled = ""
    }
    FNR == 1 { if (deb822) stanza(); deb822 = FILENAME ~ /\.sources$/ }
    deb822 && /^[ \t]*$/ { stanza(); next }
    /^[ \t]*#/ { next }
    deb822 && /^[A-Za-z-]+:/ {
      field = tolower(substr($0, 1, index($0, ":") - 1)); value = substr($0, index($0, ":") + 1)
      gsub(/^[ \t]+|[ \t]+$/, "", value); gsub(/[ \t]+/, " ", value)
      if (field == "types") types = value
      else if (field == "uris") uri_list = value
      else if (field == "suites") suite_list = value
      else if (field == "components") comps = value
      else if (field == "enabled") enabled = tolower(value)
      else if (field == "signed-by" && value ~ /^\//) signed_by = value
      next
    }
    !deb822 && ($1 == "deb" || $1 == "deb-src") {
      i = 2; opts = ""
      if ($2 ~ /^\[/) { while (i <= NF && $i !~ /\]$/) { opts = opts $i " "; i++ } opts = opts $i " "; i++ }
      uri = $i; suite = $(i + 1); comps = ""
      for (j = i + 2; j <= NF; j++) comps = comps (comps == "" ? "" : " ") $j
      emit(opts, uri, suite, comps)
    }
    END { if (deb822) stanza() }
  ' "${files[@]}" | LC_ALL=C sort -u
}

# The sources of a Debian package, fetched from the machine's own archives
# through a private sources list, so the machine's apt configuration stays as
# it is. Prints the unpacked folder.
debian_source() {
  local pkg="$1" dest="$2"
  local apt="$dest/apt"
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$dest/src"
  apt_source_archives >"$apt/sources.list"
  if [ ! -s "$apt/sources.list" ]; then
    echo "no Debian archive for $(. /etc/os-release && echo "$VERSION_CODENAME") in the apt sources" >&2
    return 1
  fi
  local opts=(-o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts=/nonexistent
              -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" -o APT::Sandbox::User=root)
  apt-get "${opts[@]}" update -qq >&2
  (cd "$dest/src" && apt-get "${opts[@]}" source -qq "$pkg" >&2)
  find "$dest/src" -mindepth 1 -maxdepth 1 -type d -name "$pkg-[0-9]*" | head -n1
}

# build_windows_cmake_dep <Debian source package> [cmake options...]
# A CMake library from its Debian sources, built for the target with the
# caller's cross options (build_windows_deps's cross) into $prefix (once).
build_windows_cmake_dep() {
  local pkg="$1"; shift
  [ -f "$prefix/.$pkg" ] && return 0
  local src
  src="$(debian_source "$pkg" "$WIN_DEPS")"
  [ -n "$src" ] || { echo "cannot fetch the $pkg sources" >&2; return 1; }
  cmake -S "$src" -B "$WIN_DEPS/build-$pkg" "${cross[@]}" "$@" >/dev/null
  cmake --build "$WIN_DEPS/build-$pkg" --target install >/dev/null
  touch "$prefix/.$pkg"
}

# pugixml, utf8proc, cpp-httplib (for the tests' loopback servers) and
# GoogleTest built for the target into $WIN_DEPS/prefix (once).
build_windows_deps() {
  local prefix="$WIN_DEPS/prefix"
  local cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$WIN_TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release
               -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF)
  build_windows_cmake_dep pugixml -DPUGIXML_BUILD_TESTS=OFF || return 1
  build_windows_cmake_dep utf8proc -DUTF8PROC_INSTALL=ON || return 1
  if [ ! -f "$prefix/.cpp-httplib" ]; then
    # Header-only upstream form (Debian's own package is a compiled library).
    local httplib
    httplib="$(debian_source cpp-httplib "$WIN_DEPS")"
    [ -f "$httplib/httplib.h" ] || { echo "cannot fetch the cpp-httplib sources" >&2; return 1; }
    mkdir -p "$prefix/include"
    cp "$httplib/httplib.h" "$prefix/include/httplib.h"
    touch "$prefix/.cpp-httplib"
  fi
  if [ ! -f "$prefix/.googletest" ]; then
    cmake -S /usr/src/googletest -B "$WIN_DEPS/build-googletest" "${cross[@]}" -DBUILD_GMOCK=ON \
      -DINSTALL_GTEST=ON >/dev/null
    cmake --build "$WIN_DEPS/build-googletest" --target install >/dev/null
    touch "$prefix/.googletest"
  fi
}

# ctest under Wine in a prefix of the build's own. Wine's services are started
# once up front (else every test waits for them), detached from ctest's output
# so ctest never waits on them, and stopped at the end. The tests run with the
# ANSI code page 936: Wine takes it from LC_CTYPE, here a zh_CN locale made in
# the build tree (messages stay in English through LANG).
run_windows_tests() {
  export WINEPREFIX="$WIN_BUILD/wineprefix" WINEARCH=win32 WINEDEBUG=-all LANG=C.UTF-8
  unset DISPLAY WAYLAND_DISPLAY LC_ALL
  local locales="$WIN_BUILD/locale"
  if [ ! -f "$locales/zh_CN.UTF-8/LC_CTYPE" ]; then
    mkdir -p "$locales"
    # localedef answers 1 for mere warnings; the files it leaves are what counts.
    localedef -i zh_CN -f UTF-8 "$locales/zh_CN.UTF-8" >/dev/null 2>&1 || true
    [ -f "$locales/zh_CN.UTF-8/LC_CTYPE" ] || { echo "cannot generate the zh_CN.UTF-8 locale" >&2; return 1; }
  fi
  mkdir -p "$WINEPREFIX"
  # (A server already running for this prefix is as good.)
  wineserver -p </dev/null >/dev/null 2>&1 || true
  wineboot --init </dev/null >/dev/null 2>&1 || true
  local status=0
  LOCPATH="$locales" LC_CTYPE=zh_CN.UTF-8 \
    ctest --test-dir "$WIN_BUILD" --output-on-failure -j "$(nproc)" --timeout 300 "$@" || status=$?
  if [ $status -eq 0 ] && [ $# -eq 0 ]; then
    compare_windows_reports env LOCPATH="$locales" LC_CTYPE=zh_CN.UTF-8 || status=$?
  fi
  wineserver -k || true
  return $status
}

# compare_windows_exports WORK [PREFIX...] -- LOGIN...: hrreport.exe must
# export reports 7 and 1 as HTML and CSV with the very bytes hrreport writes,
# and refuse XLSX with a clear error (the Windows build has no XLSX writer).
compare_windows_exports() {
  local work="$1"; shift
  local prefix=()
  while [ "$1" != -- ]; do prefix+=("$1"); shift; done
  shift
  local status=0 id format
  for id in 7 1; do
    for format in html csv; do
      local linux_file="$work/linux-$id.$format" windows_file="$work/windows-$id.$format"
      "${prefix[@]}" "$BUILD/host/hrreport" load "$@" --report "$id" --export "$linux_file" >/dev/null 2>&1
      "${prefix[@]}" wine "$WIN_BUILD/host/hrreport.exe" load "$@" --report "$id" \
        --export "$(winepath -w "$windows_file" 2>/dev/null)" </dev/null >/dev/null 2>&1 || true
      if ! cmp -s "$linux_file" "$windows_file"; then
        echo "report $id as $format: hrreport.exe exported other bytes than hrreport (or none)" >&2
        status=1
      fi
    done
  done
  local said
  said="$("${prefix[@]}" wine "$WIN_BUILD/host/hrreport.exe" load "$@" --report 7 \
    --export "$(winepath -w "$work/windows-7.xlsx" 2>/dev/null)" </dev/null 2>&1 >/dev/null | tr -d '\r')" || true
  if ! grep -q "cannot write XLSX" <<<"$said" || [ -e "$work/windows-7.xlsx" ]; then
    echo "hrreport.exe did not refuse XLSX plainly: $said" >&2
    status=1
  fi
  [ $status -eq 0 ] && echo "hrreport.exe under Wine exported what hrreport exported: reports 7 and 1, html and csv"
  return $status
}

# hrreport.exe under Wine against the Linux stand-in service must print what
# the Linux hrreport prints, for every demo report and answer form. Needs both
# builds; says so and passes when the Linux one is not there. The arguments
# prefix both hosts' command lines (an env setting the locale, say).
compare_windows_reports() {
  local prefix=("$@")
  local service="$BUILD/service/hrservice" linux_host="$BUILD/host/hrreport"
  local windows_host="$WIN_BUILD/host/hrreport.exe" engine="$WIN_BUILD/engine/hrcellengine.dll"
  for f in "$service" "$linux_host" "$windows_host" "$engine"; do
    if [ ! -e "$f" ]; then
      echo "report comparison skipped: $f is not built" >&2
      return 0
    fi
  done
  wine regsvr32 /s "$engine" </dev/null
  local work status=0 compared=0
  work="$(mktemp -d)"
  # Test keys only, for the ciphered answers.
  export HR_CIPHER_KEYS=12345,54321,4660
  local reads=(--note 1,1 --note 2,1 --user-string 6 --user-double 1 --user-double 2)
  for col in 1 2 3 4; do for row in 1 2 3 4 5 6; do reads+=(--cell "$col,$row"); done; done
  local answers
  for answers in base64 cipher; do
    # Made before the service starts, so the first look for its address finds a file.
    : >"$work/$answers.out"
    "$service" --db "$work/$answers.db" --listen 127.0.0.1:0 --answers "$answers" --threads --demo \
      >"$work/$answers.out" 2>"$work/$answers.err" &
    local pid=$! url="" tries=0
    while [ -z "$url" ] && [ $tries -lt 100 ]; do
      url="$(sed -n 's/^listening on //p' "$work/$answers.out")"
      [ -n "$url" ] || { sleep 0.1; tries=$((tries + 1)); }
    done
    if [ -z "$url" ]; then
      echo "the stand-in service did not start:" >&2
      cat "$work/$answers.err" >&2
      status=1
    else
      local login=(--url "$url" --user demo --password demo) forms=("" --zip-answers --threaded)
      [ "$answers" = cipher ] && forms=(--cipher-answers)
      local ids id form
      ids="$("$linux_host" query "${login[@]}" ${forms[0]} --csv "select RPT_ID from RPT_MANAGER" | tail -n +2 | tr -d '\r"')"
      for id in $ids; do
        for form in "${forms[@]}"; do
          local args=(load "${login[@]}" --report "$id" --json $form "${reads[@]}")
          local expected actual rc_expected=0 rc_actual=0
          expected="$("${prefix[@]}" "$linux_host" "${args[@]}" 2>/dev/null)" || rc_expected=$?
          actual="$("${prefix[@]}" wine "$windows_host" "${args[@]}" 2>/dev/null </dev/null | tr -d '\r')" || rc_actual=$?
          compared=$((compared + 1))
          if [ "$expected" != "$actual" ] || [ $rc_expected -ne $rc_actual ]; then
            echo "report $id, $answers answers ${form}: hrreport.exe differs from hrreport" >&2
            diff <(echo "$expected"; echo "exit $rc_expected") <(echo "$actual"; echo "exit $rc_actual") >&2 || true
            status=1
          fi
        done
      done
      if [ "$answers" = base64 ]; then
        compare_windows_exports "$work" "${prefix[@]}" -- "${login[@]}" || status=1
      fi
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  unset HR_CIPHER_KEYS
  rm -rf "$work"
  [ $compared -gt 0 ] || { echo "no demo reports to compare" >&2; status=1; }
  [ $status -eq 0 ] && echo "hrreport.exe under Wine printed what hrreport printed: $compared report loads"
  return $status
}
