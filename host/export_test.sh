#!/usr/bin/env bash
# hrreport load --export against the stand-in service: every demo report and
# two hostile ones exported as XLSX, HTML and CSV and checked by readers of
# their own (export_check.py); an existing file kept without --force; a failed
# export leaving nothing behind.
# usage: export_test.sh HRSERVICE HRREPORT
set -euo pipefail
SERVICE_BIN="$1"
HRREPORT="$2"
HERE="$(cd "$(dirname "$0")" && pwd)"
WORK="$(mktemp -d)"
export TMPDIR="$WORK/tmp"
mkdir -p "$TMPDIR" "$WORK/out"
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$SERVICE_BIN" --db "$WORK/hr.db" --demo --listen 127.0.0.1:0 >"$WORK/service.out" 2>"$WORK/service.err" &
pid=$!
for _ in $(seq 200); do grep -qs "^listening on " "$WORK/service.out" && break; sleep 0.1; done
URL="$(sed -n 's/^listening on //p' "$WORK/service.out")"
[ -n "$URL" ] || { cat "$WORK/service.err"; exit 1; }
python3 "$HERE/export_check.py" --add-hostile "$WORK/hr.db"

python3 "$HERE/export_check.py" "$HRREPORT" "$URL" "$TMPDIR" "$WORK/out" 7 1 2 8 90

load=("$HRREPORT" load --url "$URL" --user demo --password demo)
# An existing file stays as it was without --force, and is replaced with it.
echo "keep me" >"$WORK/out/kept.html"
set +e
"${load[@]}" --report 7 --export "$WORK/out/kept.html" >/dev/null 2>"$WORK/e"; rc=$?
set -e
[ $rc -eq 1 ] && grep -q '^error: cannot export report 7: .*kept.html" exists; give --force' "$WORK/e" || fail "overwrite refused: $rc $(cat "$WORK/e")"
[ "$(cat "$WORK/out/kept.html")" = "keep me" ] || fail "the existing file changed"
"${load[@]}" --report 7 --export "$WORK/out/kept.html" --force >/dev/null
grep -q "<h1>Department Summary</h1>" "$WORK/out/kept.html" || fail "--force did not replace the file"
# Exports are private to the user whatever the umask, like every file hrreport writes.
for f in xlsx html csv; do
  (umask 022; "${load[@]}" --report 7 --export "$WORK/out/mode.$f" >/dev/null)
  [ "$(stat -c %a "$WORK/out/mode.$f")" = 600 ] || fail "$f export is mode $(stat -c %a "$WORK/out/mode.$f")"
done
# --format wins over the extension.
"${load[@]}" --report 7 --export "$WORK/out/r7.txt" --format csv >/dev/null
head -c 4 "$WORK/out/r7.txt" | grep -q '^Name' || fail "--format csv"

# A failed export (a text longer than an XLSX cell holds; a folder in the
# file's place) says why and leaves no file, whole or half.
set +e
"${load[@]}" --report 91 --export "$WORK/out/long.xlsx" >/dev/null 2>"$WORK/e"; rc=$?
set -e
[ $rc -eq 1 ] && grep -q '^error: cannot export report 91: cell at row 0, column 1: ' "$WORK/e" || fail "too long a text: $rc $(cat "$WORK/e")"
mkdir "$WORK/out/folder.csv"
set +e
"${load[@]}" --report 7 --export "$WORK/out/folder.csv" --force >/dev/null 2>"$WORK/e"; rc=$?
set -e
[ $rc -eq 1 ] && grep -q '^error: cannot export report 7: cannot replace' "$WORK/e" || fail "folder in the way: $rc $(cat "$WORK/e")"
leftovers="$(cd "$WORK/out" && ls -A | grep -v -x -e 'report.*' -e kept.html -e 'mode.*' -e r7.txt -e folder.csv || true)"
[ -z "$leftovers" ] || fail "left behind: $leftovers"
echo "ok"
