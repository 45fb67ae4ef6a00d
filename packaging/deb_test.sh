#!/usr/bin/env bash
# The .deb as an administrator gets it: made with cpack, its dependencies read
# from the libraries it links, unpacked into a throwaway root (dpkg -x), its
# programs run from there, the service's unit installed but not enabled.
# usage: deb_test.sh BUILD_DIR WORK_DIR
source "$(dirname "$0")/test_lib.sh"
BUILD="$(realpath "$1")"
WORK="$(realpath -m "$2")"
rm -rf "$WORK"
mkdir -p "$WORK/tmp"
trap stop_service EXIT
unset HR_COM_REGISTRY
export TMPDIR="$WORK/tmp"

(cd "$BUILD" && cpack -G DEB -B "$WORK/packages" >"$WORK/cpack.log") || { cat "$WORK/cpack.log" >&2; fail "cpack"; }
deb="$(find "$WORK/packages" -maxdepth 1 -name '*.deb')"
[ -f "$deb" ] || fail "cpack made no .deb"
depends="$(dpkg-deb -f "$deb" Depends)"
for library in libc6 libstdc++6 libcurl4 libsqlite3-0 zlib1g; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done

ROOT="$WORK/root"
dpkg -x "$deb" "$ROOT"
[ "$("$ROOT/usr/bin/hrreport" --version)" = "$(dpkg-deb -f "$deb" Package) $(dpkg-deb -f "$deb" Version)" ] \
  || fail "hrreport --version is not the package's version"
"$ROOT/usr/bin/hrreport" --help | grep -q '^usage:' || fail "hrreport --help"
"$ROOT/usr/bin/hrservice" --version | grep -q '^hrservice ' || fail "hrservice --version"
[ -d "$ROOT/var/lib/hrservice" ] || fail "no data folder"
unit="$ROOT/usr/lib/systemd/system/hrservice.service"
grep -q '^ExecStart=/usr/bin/hrservice --db /var/lib/hrservice/' "$unit" || fail "unit: $(grep Exec "$unit")"
dpkg-deb -e "$deb" "$WORK/control"
if [ -e "$ROOT/etc/systemd" ] || grep -rqE 'systemctl|deb-systemd' "$WORK/control"; then
  fail "the package enables the service"
fi

start_service "$ROOT/usr/bin/hrservice" "$WORK"
check_report "$ROOT/usr/bin/hrreport"
echo "the .deb: dependencies declared, programs run from the unpacked root, unit not enabled"
