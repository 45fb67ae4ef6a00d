# Sourced by scripts/test-windows after lib.sh: hrreport.exe under Wine
# against the Linux host on the host's failure table (host/e2e_failures.sh),
# the same services for both.

# Rows where each platform's transport or C runtime gives the reason in its
# own words (curl or WinHTTP, glibc or msvcrt): for these the error line is
# compared up to that reason. Every other row must match to the letter.
WINDOWS_OWN_WORDS=("connection refused" "name not resolved" "https to a plain port" "port out of range"
                   "IPv6, not listened on" "credentials in the URL" "trace on a full disk")

# The table of one run, as compared: the services' ports made alike, and the
# system's reason cut from the rows above.
normalized_failure_table() {
  local line name own
  sed -E 's/(127\.0\.0\.1|\[::1\]):[0-9]+/\1:PORT/g' "$1" | while IFS= read -r line; do
    name="${line:0:34}"
    name="${name%"${name##*[! ]}"}"
    for own in "${WINDOWS_OWN_WORDS[@]}"; do
      [ "$name" = "$own" ] || continue
      line="$(sed -E 's/(error: cannot (reach|write the trace file|open the trace file) [^ ]+): .*/\1: (its own words)/' <<<"$line")"
    done
    printf '%s\n' "$line"
  done
}

# compare_windows_failures PREFIX...: both hosts through the whole table, each
# run checked by the table itself; then their exit statuses, error lines and
# stdout compared. PREFIX (an env setting the locale, say) goes before both
# hosts. The Linux host and the service use the ANSI code page 936 too, as
# Wine does. Skipped, and passing, when a build is missing.
compare_windows_failures() {
  local prefix=("$@")
  local service="$BUILD/service/hrservice" fake="$BUILD/host/hr_fake_service" linux_host="$BUILD/host/hrreport"
  local windows_host="$WIN_BUILD/host/hrreport.exe" engine="$WIN_BUILD/engine/hrcellengine.dll"
  for f in "$service" "$fake" "$linux_host" "$windows_host" "$engine"; do
    if [ ! -e "$f" ]; then
      echo "failure comparison skipped: $f is not built" >&2
      return 0
    fi
  done
  wine regsvr32 /s "$engine" </dev/null
  local work status=0
  work="$(mktemp -d)"
  mkdir -p "$work/linux" "$work/windows"
  local table="$ROOT/host/e2e_failures.sh"
  HR_ANSI_CODEPAGE=CP936 E2E_OUTPUT_DIR="$work/linux" HRREPORT_CMD="${prefix[*]} $linux_host" \
    "$table" "$service" "$fake" "$linux_host" >"$work/linux.txt" 2>&1 || status=1
  HR_ANSI_CODEPAGE=CP936 E2E_OUTPUT_DIR="$work/windows" HRREPORT_CMD="${prefix[*]} wine $windows_host" \
    "$table" "$service" "$fake" "$linux_host" >"$work/windows.txt" 2>&1 || status=1
  local side
  for side in linux windows; do
    if ! tail -n 1 "$work/$side.txt" | grep -qx ok; then
      echo "the failure table fails with the $side host:" >&2
      cat "$work/$side.txt" >&2
    fi
  done
  if ! diff <(normalized_failure_table "$work/linux.txt") <(normalized_failure_table "$work/windows.txt") >"$work/diff"; then
    echo "hrreport.exe's exit statuses or error lines differ from hrreport's (< Linux, > Wine):" >&2
    cat "$work/diff" >&2
    status=1
  fi
  # stdout byte for byte: CSV keeps its CR LF, nothing else gains a CR.
  if ! diff -r "$work/linux" "$work/windows" >"$work/diff"; then
    echo "hrreport.exe's output differs from hrreport's (< Linux, > Wine):" >&2
    cat "$work/diff" >&2
    status=1
  fi
  local rows
  rows="$(grep -c '^' "$work/linux.txt")"
  rm -rf "$work"
  [ $status -eq 0 ] && echo "hrreport.exe under Wine failed as hrreport failed: $rows lines of the failure table"
  return $status
}
