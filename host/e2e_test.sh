#!/usr/bin/env bash
# hrreport against the stand-in service: the demo reports read back as JSON in
# every answer mode, the usage and failure exits.
# usage: e2e_test.sh HRSERVICE HRREPORT
set -euo pipefail
SERVICE_BIN="$1"
HRREPORT="$2"
WORK="$(mktemp -d)"
export TMPDIR="$WORK/tmp" HR_CIPHER_KEYS="12345,54321,4660"  # test keys only
mkdir -p "$TMPDIR"
pid=""
stop() { [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; pid=""; }
trap 'stop; rm -rf "$WORK"' EXIT

start() {
  # Emptied here, not only by the server's own redirection, which may come
  # after the first look for its line: the last server's would be found.
  : >"$WORK/out"
  "$SERVICE_BIN" --db "$WORK/hr.db" --demo --listen 127.0.0.1:0 "$@" >"$WORK/out" 2>"$WORK/err" &
  pid=$!
  for _ in $(seq 100); do grep -q "^listening on " "$WORK/out" && break; sleep 0.05; done
  URL="$(sed -n 's/^listening on //p' "$WORK/out")"
  [ -n "$URL" ] || { cat "$WORK/err"; exit 1; }
}

fail() { echo "FAIL: $*" >&2; exit 1; }

expected='{"report": 7, "values": [
  {"kind": "cell", "col": 0, "row": 1, "value": "Name"},
  {"kind": "cell", "col": 0, "row": 4, "value": ""},
  {"kind": "cell", "col": 1, "row": 2, "value": "Finance"},
  {"kind": "note", "col": 3, "row": 2, "value": "yearly, in EUR"},
  {"kind": "user-string", "index": 7, "value": "Summary of 2024"},
  {"kind": "user-double", "index": 2, "value": 4}]}'
load7=(load --report 7 --cell 0,1 --cell 0,4 --cell 1,2 --note 3,2 --user-string 7 --user-double 2 --json)

for mode in "plain:" "base64:" "base64:--zip-answers" "cipher:--cipher-answers" "base64 --threads:--threaded"; do
  start --answers ${mode%%:*}
  flags="${mode#*:}"
  got="$("$HRREPORT" "${load7[@]}" --url "$URL" --user demo --password demo $flags)" || fail "load in mode $mode"
  [ "$got" = "$expected" ] || fail "mode $mode: $got"
  stop
done

start
# The Chinese report name becomes the template's file name.
"$HRREPORT" load --url "$URL" --user demo --password demo --report 1 --cell 1,1 --json | grep -q '"员工花名册"' \
  || fail "report 1"
[ -f "$TMPDIR/员工花名册.cll" ] || fail "template file of report 1"
# Query output as JSON, the password from the environment.
HR_PASSWORD=demo "$HRREPORT" query --url "$URL" --user demo --json "select A0188, A0101 from A01Short where A0188 = 1002" \
  | grep -qF '{"fields": ["A0188", "A0101"], "rows": [
  ["1002", "Alice Smith"]]}' || fail "query json"
# SQL NULL and blobs: null and base64 in JSON, empty and base64 in CSV; the text table counts one row.
photo="select A0188, PHOTO, SALARY from A01Short where A0188 in (1002, 1004) order by A0188"
got="$("$HRREPORT" query --url "$URL" --user demo --password demo --json "$photo")"
[ "$got" = '{"fields": ["A0188", "PHOTO", "SALARY"], "rows": [
  ["1002", "iVBORwAB/w==", "7200"],
  ["1004", null, null]]}' ] || fail "query json null and blob: $got"
got="$("$HRREPORT" query --url "$URL" --user demo --password demo --csv "$photo" | tr -d '\r')"
[ "$got" = 'A0188,PHOTO,SALARY
1002,iVBORwAB/w==,7200
1004,,' ] || fail "query csv null and blob: $got"
"$HRREPORT" query --url "$URL" --user demo --password demo "select A0101 from A01Short where A0188 = 1004" \
  | grep -qx '(1 row)' || fail "query table row count"
# A wrong password is a clear one-line error with status 1.
set +e
"$HRREPORT" load --url "$URL" --user demo --password wrong --report 7 2>"$WORK/e"; rc=$?
set -e
[ $rc -eq 1 ] && grep -q '^error: login failed' "$WORK/e" || fail "wrong password: $rc $(cat "$WORK/e")"
# A usage error prints one line and a hint to --help, and exits with 2.
set +e
"$HRREPORT" load --report 7 2>"$WORK/e"; rc=$?
set -e
[ $rc -eq 2 ] && [ "$(cat "$WORK/e")" = "hrreport: --url is needed
try 'hrreport --help' for the options" ] || fail "usage: $rc $(cat "$WORK/e")"
# The trace masks the password.
"$HRREPORT" load --url "$URL" --user demo --password demo --report 7 --trace "$WORK/trace" >/dev/null
grep -q "D_ExecuteQueryWithNoFielInfo" "$WORK/trace" || fail "trace has no requests"
if grep -q "<pasword>demo</pasword>" "$WORK/trace"; then fail "password in the trace"; fi
stop
# An unreachable service.
set +e
"$HRREPORT" load --url "http://127.0.0.1:1/HRWebApp1/NoLogin/HRWebService.asmx" --report 7 2>"$WORK/e"; rc=$?
set -e
[ $rc -eq 1 ] && grep -q '^error: cannot reach' "$WORK/e" || fail "unreachable: $rc"
echo "ok"
