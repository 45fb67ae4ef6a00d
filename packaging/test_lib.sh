# Shared by the package tests: the stand-in service of an installed tree.
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }

# start_service HRSERVICE WORK: serves a fresh demo database on a free loopback
# port; sets URL and SERVICE_PID.
start_service() {
  : >"$2/service.out"
  "$1" --db "$2/hr.db" --demo --listen 127.0.0.1:0 >"$2/service.out" 2>"$2/service.err" &
  SERVICE_PID=$!
  URL=""
  for _ in $(seq 400); do  # 20 s at most
    URL="$(sed -n 's/^listening on //p' "$2/service.out")"
    [ -n "$URL" ] && return 0
    sleep 0.05
  done
  cat "$2/service.err" >&2
  fail "the service did not start"
}

stop_service() {
  if [ -n "${SERVICE_PID:-}" ]; then
    kill "$SERVICE_PID" 2>/dev/null || true
    wait "$SERVICE_PID" 2>/dev/null || true
    SERVICE_PID=""
  fi
}

# check_report HRREPORT: the installed host reads a cell of demo report 7 with
# the module and engine installed beside it.
check_report() {
  local got
  got="$(timeout 60 "$1" load --url "$URL" --user demo --password demo --report 7 --cell 1,2 --json)" \
    || fail "$1 load (status $?)"
  grep -qF '"value": "Finance"' <<<"$got" || fail "$1 load read: $got"
}
