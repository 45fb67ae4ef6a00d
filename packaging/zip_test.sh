#!/usr/bin/env bash
# The Windows ZIP as a host developer gets it: made with cpack, unpacked into a
# fresh Wine prefix, the engine registered from there with regsvr32, and a
# report read with the unpacked hrreport.exe from the Linux stand-in service.
# Passes, saying so, when the Linux build's service is not there.
# usage: zip_test.sh WIN_BUILD_DIR HRSERVICE WORK_DIR
source "$(dirname "$0")/test_lib.sh"
if [ ! -x "$2" ]; then
  echo "ZIP test skipped: $2 is not built" >&2
  exit 0
fi
WIN_BUILD="$(realpath "$1")"
SERVICE="$(realpath "$2")"
WORK="$(realpath -m "$3")"
rm -rf "$WORK"
mkdir -p "$WORK"
export WINEPREFIX="$WORK/wineprefix" WINEARCH=win32 WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
cleanup() { stop_service; wineserver -k 2>/dev/null || true; }
trap cleanup EXIT

(cd "$WIN_BUILD" && cpack -G ZIP -B "$WORK/packages" >"$WORK/cpack.log") || { cat "$WORK/cpack.log" >&2; fail "cpack"; }
zip="$(find "$WORK/packages" -maxdepth 1 -name '*.zip')"
[ -f "$zip" ] || fail "cpack made no ZIP"

wineboot --init </dev/null >/dev/null 2>&1 || true
unpacked="$WINEPREFIX/drive_c/hrreport"
mkdir -p "$unpacked"
(cd "$unpacked" && cmake -E tar xf "$zip")
top="$(find "$unpacked" -mindepth 1 -maxdepth 1 -type d)"
for file in bin/hrreport_module.dll bin/hrcellengine.dll bin/hrreport.exe include/hrreport/hrreport_module.h \
            bin/libstdc++-6.dll lib/hrreport_module.def README-Windows.txt; do
  [ -f "$top/$file" ] || fail "the ZIP lacks $file"
done
[ -n "$(find "$top/lib" -name '*hrreport_module*.dll.a')" ] || fail "the ZIP lacks the module's import library"

[ "$(wine "$top/bin/hrreport.exe" --version </dev/null | tr -d '\r')" = "hrreport $(basename "$top" | cut -d- -f2)" ] \
  || fail "hrreport.exe --version is not the ZIP's version"
wine regsvr32 /s "$top/bin/hrcellengine.dll" </dev/null || fail "regsvr32 of the unpacked engine"

start_service "$SERVICE" "$WORK"
got="$(wine "$top/bin/hrreport.exe" load --url "$URL" --user demo --password demo --report 7 --cell 1,2 --json \
       </dev/null | tr -d '\r')" || fail "hrreport.exe load"
grep -qF '"value": "Finance"' <<<"$got" || fail "hrreport.exe read: $got"
echo "the Windows ZIP: unpacked into a fresh Wine prefix, engine registered, report read"
