#!/usr/bin/env bash
# The HTML export of report 7 rendered by headless Chromium: a screenshot of
# the window's size with something drawn on it. Skipped (77) where Chromium is
# not installed.
# usage: export_render_test.sh HRSERVICE HRREPORT
set -euo pipefail
SERVICE_BIN="$1"
HRREPORT="$2"
HERE="$(cd "$(dirname "$0")" && pwd)"
CHROMIUM="$(command -v chromium || true)"
[ -n "$CHROMIUM" ] || { echo "chromium is not installed"; exit 77; }
WORK="$(mktemp -d)"
export TMPDIR="$WORK/tmp"
mkdir -p "$TMPDIR"
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; rm -rf "$WORK"' EXIT

"$SERVICE_BIN" --db "$WORK/hr.db" --demo --listen 127.0.0.1:0 >"$WORK/service.out" 2>"$WORK/service.err" &
pid=$!
for _ in $(seq 200); do grep -qs "^listening on " "$WORK/service.out" && break; sleep 0.1; done
URL="$(sed -n 's/^listening on //p' "$WORK/service.out")"
[ -n "$URL" ] || { cat "$WORK/service.err"; exit 1; }
"$HRREPORT" load --url "$URL" --user demo --password demo --report 7 --export "$WORK/r7.html" >/dev/null

# No network, no first-run work, a profile of its own; the sandbox needs a
# user other than root.
flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --user-data-dir="$WORK/profile"
       --window-size=800,600 --screenshot="$WORK/r7.png")
[ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)
timeout 60 "$CHROMIUM" "${flags[@]}" "file://$WORK/r7.html" >"$WORK/chromium.log" 2>&1 \
  || { cat "$WORK/chromium.log" >&2; exit 1; }
python3 "$HERE/export_check.py" --png "$WORK/r7.png" 800 600
echo "ok: $(stat -c %s "$WORK/r7.png") bytes"
