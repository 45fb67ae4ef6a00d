#!/usr/bin/env bash
# hrreport's failures as a user meets them, one row each: the exit status and
# the error line, which must name the cause. Every row also checks that
# stderr holds no raw terminal escape and no password, and that a failure
# leaves no template in TMPDIR.
#
# usage: e2e_failures.sh HRSERVICE FAKE_SERVICE HRREPORT
# HRREPORT_CMD runs another host instead of HRREPORT (split on blanks, say
# "wine build-win/host/hrreport.exe"); the services stay these programs.
# E2E_OUTPUT_DIR keeps each row's stdout there as ROW.out (rows counted from
# 1), for comparing two hosts byte for byte.
set -uo pipefail
SERVICE_BIN="$1"
FAKE_BIN="$2"
read -r -a HOST <<<"${HRREPORT_CMD:-${3:-}}"
WORK="$(mktemp -d)"
export HR_CIPHER_KEYS="12345,54321,4660"  # test keys only
unset HR_PASSWORD HR_HTTP_PASSWORD
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done; rm -rf "$WORK"' EXIT

# start NAME PROGRAM ARGS...: runs a service in the background; ready NAME
# waits for it and sets $NAME to the URL it prints.
start() {
  local name="$1"
  shift
  : >"$WORK/$name.out"
  "$@" >"$WORK/$name.out" 2>"$WORK/$name.err" &
  pids+=($!)
}
ready() {
  local name="$1" url=""
  for _ in $(seq 200); do
    url="$(sed -n 's/^listening on //p' "$WORK/$name.out")"
    [ -n "$url" ] && break
    sleep 0.05
  done
  [ -n "$url" ] || { echo "FAIL: $name did not start: $(cat "$WORK/$name.err")"; exit 1; }
  printf -v "$name" '%s' "$url"
}

services=(URL CIPHER_URL STALL_URL AUTH_URL FAULT_URL HOSTILE_URL HTTP500_URL)
start URL "$SERVICE_BIN" --db "$WORK/hr.db" --demo --listen 127.0.0.1:0
start CIPHER_URL "$SERVICE_BIN" --db "$WORK/hr2.db" --demo --listen 127.0.0.1:0 --answers cipher
start STALL_URL "$FAKE_BIN" stall
start AUTH_URL "$FAKE_BIN" unauthorized
start FAULT_URL "$FAKE_BIN" fault
start HOSTILE_URL "$FAKE_BIN" hostile
start HTTP500_URL "$FAKE_BIN" http500
for s in "${services[@]}"; do ready "$s"; done
HOSTPORT="${URL#http://}"
HOSTPORT="${HOSTPORT%%/*}"
PORT="${HOSTPORT##*:}"
SERVICE_PATH="/${URL#http://*/}"
LOGIN=(--user demo --password demo)
failures=0
rows=0

# row NAME STATUS PATTERN ARGS...: runs the host with ARGS; its status must be
# STATUS and its last "error:" or usage line must match the extended regular
# expression PATTERN. OUT (default /dev/null) takes stdout, IN (default
# /dev/null) gives stdin; LOADED=1 when the failure comes after the template
# was rightly written.
row() {
  local name="$1" want="$2" pattern="$3"
  shift 3
  local tmp="$WORK/tmp.$RANDOM"
  mkdir -p "$tmp"
  rows=$((rows + 1))
  local out="${OUT:-/dev/null}"
  [ -z "${OUT:-}" ] && [ -n "${E2E_OUTPUT_DIR:-}" ] && out="$E2E_OUTPUT_DIR/$rows.out"
  TMPDIR="$tmp" "${HOST[@]}" "$@" <"${IN:-/dev/null}" >"$out" 2>"$WORK/stderr"
  local got=$?
  local line
  line="$(grep -E '^(error|hrreport): ' "$WORK/stderr" | tail -n 1 | tr -d '\r')"
  printf '%-34s %s  %s\n' "$name" "$got" "$line"
  local why=""
  [ "$got" = "$want" ] || why="status $got, not $want"
  if [ "$want" != 0 ] && ! grep -qE -- "$pattern" <<<"$line"; then why="$why; no match for: $pattern"; fi
  if grep -q $'\x1b' "$WORK/stderr"; then why="$why; a raw ESC reached stderr"; fi
  if grep -qE 'secret|hunter2' "$WORK/stderr"; then why="$why; a password reached stderr"; fi
  if [ "$want" != 0 ] && [ -z "${LOADED:-}" ] && [ -n "$(find "$tmp" -name '*.cll')" ]; then why="$why; a template was left in TMPDIR"; fi
  if [ -n "$why" ]; then
    echo "  FAIL: ${why#; }"
    sed 's/^/    | /' "$WORK/stderr"
    failures=$((failures + 1))
  fi
  rm -rf "$tmp"
}

echo "case                               exit  error line"
# The service's refusals, in its own words.
row "syntax error" 1 '^error: the service refused the statement: near "selec": syntax error$' \
  query --url "$URL" "${LOGIN[@]}" "selec 1"
row "missing table" 1 'refused the statement: no such table: Nowhere$' query --url "$URL" "${LOGIN[@]}" "select * from Nowhere"
row "refused write" 1 'refused the statement: not authorized$' query --url "$URL" "${LOGIN[@]}" "delete from A01Short"
row "empty statement" 1 'refused the statement: the statement is empty$' query --url "$URL" "${LOGIN[@]}" "  "
row "two statements" 1 'refused the statement: only one statement' query --url "$URL" "${LOGIN[@]}" "select 1; select 2"
row "SOAP fault" 1 'the service answered with a fault: the query failed$' query --url "$FAULT_URL" "${LOGIN[@]}" "select 1"
# A failure in the host's own service object while the module calls it.
row "SOAP fault during a load" 1 'the service answered with a fault: the query failed$' \
  load --url "$FAULT_URL" "${LOGIN[@]}" --report 7
row "HTTP 500 during a load" 1 'HTTP 500' load --url "$HTTP500_URL" "${LOGIN[@]}" --report 7
# Reports that do not exist.
row "report 99999" 1 '^error: report 99999 does not exist$' load --url "$URL" "${LOGIN[@]}" --report 99999
row "report 0" 1 '^error: report 0 does not exist$' load --url "$URL" "${LOGIN[@]}" --report 0
row "report -1" 1 '^error: report -1 does not exist$' load --url "$URL" "${LOGIN[@]}" --report=-1
# Connections, with the transport's reason.
row "connection refused" 1 "^error: cannot reach http://127.0.0.1:1/x: .*[Cc]onnection refused" query --url "http://127.0.0.1:1/x" "${LOGIN[@]}" "select 1"
row "name not resolved" 1 '^error: cannot reach http://nosuchhost.invalid/x: .*[Rr]esolve' \
  query --url "http://nosuchhost.invalid/x" --timeout 10 "${LOGIN[@]}" "select 1"
row "wrong path" 1 "^error: cannot reach .*/nothing: HTTP 404 Not Found: check the service path$" \
  query --url "http://$HOSTPORT/nothing" "${LOGIN[@]}" "select 1"
row "401 without credentials" 1 'HTTP 401 Unauthorized: the service wants --http-user$' query --url "$AUTH_URL" "select 1"
row "https to a plain port" 1 "^error: cannot reach https://$HOSTPORT" query --url "https://$HOSTPORT$SERVICE_PATH" "select 1"
row "port out of range" 1 '^error: cannot reach http://127.0.0.1:99999/x: ' query --url "http://127.0.0.1:99999/x" "select 1"
row "IPv6, not listened on" 1 "^error: cannot reach http://\[::1\]:$PORT/x: " query --url "http://[::1]:$PORT/x" "select 1"
row "never answers" 1 '^error: cannot reach .*: timed out after 1 s \(' query --url "$STALL_URL" --timeout 1 "select 1"
row "credentials in the URL" 1 '^error: cannot reach http://\*\*\*@127.0.0.1:1/x: ' \
  query --url "http://admin:secret@127.0.0.1:1/x" "select 1"
# Logins and answer modes.
row "no --user" 1 '^error: not logged in: give --user$' query --url "$URL" "select 1"
row "no --user, zip answers" 1 '^error: not logged in: give --user$' query --url "$URL" --zip-answers "select 1"
row "load without --user" 1 'not logged in: give --user$' load --url "$URL" --report 7
row "wrong password" 1 '^error: login failed for user "demo"' query --url "$URL" --user demo --password nope "select 1"
row "user and password not ASCII" 1 '^error: login failed for user "张伟"' \
  query --url "$URL" --user 张伟 --password "pässwörd" "select 1"
row "--cipher-answers, base64 service" 1 'leave out --cipher-answers' query --url "$URL" "${LOGIN[@]}" --cipher-answers "select 1"
row "cipher service, no flag" 1 'give --cipher-answers' query --url "$CIPHER_URL" "${LOGIN[@]}" "select 1"
HR_CIPHER_KEYS="1,2,3" row "other cipher keys" 1 'HR_CIPHER_KEYS does not decipher' \
  query --url "$CIPHER_URL" "${LOGIN[@]}" --cipher-answers "select 1"
# Reads, output and trace.
LOADED=1 OUT="$WORK/null-cell.out" row "null cell among reads" 1 '^error: cell 3,3: Could not convert variant of type \(Null\) into type \(String\)$' \
  load --url "$URL" "${LOGIN[@]}" --report 7 --cell 1,1 --cell 3,3 --json
[ -s "$WORK/null-cell.out" ] && { echo "  FAIL: values were printed before the failed read"; failures=$((failures + 1)); }
OUT=/dev/full row "stdout on a full disk" 1 '^error: cannot write the output: ' query --url "$URL" "${LOGIN[@]}" "select 1"
OUT=/dev/full row "--help on a full disk" 1 '^error: cannot write the output: ' --help
row "trace on a full disk" 1 '^error: cannot (write|open) the trace file' \
  query --url "$URL" "${LOGIN[@]}" --trace /dev/full "select 1"
# Server text with terminal escapes, line breaks and a password in it.
row "hostile fault string" 1 'fault: bad\\x1b\]0;owned\\x07\\x1b\[2J  forged line, see http://\*\*\*@10.0.0.1/$' \
  query --url "$HOSTILE_URL" "${LOGIN[@]}" "select 1"
# Usage errors: one line and a hint.
row "--password without --user" 2 '^hrreport: --password needs --user$' query --url "$URL" --password demo "select 1"
row "--json with --csv" 2 '^hrreport: --json and --csv exclude each other$' query --url "$URL" --json --csv "select 1"
row "timeout of 0" 2 '^hrreport: --timeout needs' query --url "$URL" --timeout 0 "select 1"
row "flag with a value" 2 '^hrreport: --json takes no value$' query --url "$URL" --json=yes "select 1"
# The forms that work.
row "--opt=value and --" 0 '' query --url="$URL" --user=demo --password=demo -- "-- a comment
select 1"
echo "select 1" >"$WORK/q.sql"
IN="$WORK/q.sql" row "SQL from stdin" 0 '' query --url "$URL" "${LOGIN[@]}" -
row "SQL from a file" 0 '' query --url "$URL" "${LOGIN[@]}" --sql-file "$WORK/q.sql"
cp "$WORK/q.sql" "$WORK/查询.sql"
row "SQL file with a Chinese name" 0 '' query --url "$URL" "${LOGIN[@]}" --sql-file "$WORK/查询.sql"
# Text beyond ASCII on the command line and in every output format.
chinese="select A0188, A0101, '张伟 ü' as N from A01Short where A0188 in (1001, 1002)"
row "non-ASCII SQL, table" 0 '' query --url "$URL" "${LOGIN[@]}" "$chinese"
row "non-ASCII SQL, --json" 0 '' query --url "$URL" "${LOGIN[@]}" --json "$chinese"
row "non-ASCII SQL, --csv" 0 '' query --url "$URL" "${LOGIN[@]}" --csv "$chinese"
row "Chinese report name, table" 0 '' load --url "$URL" "${LOGIN[@]}" --report 1 --cell 1,1 --note 1,1
row "Chinese report name, --json" 0 '' load --url "$URL" "${LOGIN[@]}" --report 1 --cell 1,1 --note 1,1 --json

# A password in the URL appears nowhere: trace, --verbose, error lines.
"${HOST[@]}" query --url "http://admin:secret@$HOSTPORT$SERVICE_PATH" "${LOGIN[@]}" --verbose --trace "$WORK/trace" \
  "select 1" >/dev/null 2>"$WORK/stderr"
if grep -q secret "$WORK/trace" "$WORK/stderr"; then echo "FAIL: the URL's password was printed"; failures=$((failures + 1)); fi
grep -q "http://\*\*\*@" "$WORK/trace" || { echo "FAIL: the trace lacks the masked URL"; failures=$((failures + 1)); }

[ "$failures" = 0 ] || { echo "$failures failing case(s)"; exit 1; }
echo "ok"
