#!/usr/bin/env bash
# scripts/scan --demo --clean as a newcomer runs it: everything planted (the traces and the
# module the service knows) is named by the first scan's output and its log, the cleaning
# removes it, the last scan finds nothing (exit code 0) and the last line names a report on
# this machine that the schema accepts.
#
#   scan_demo_test.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
fail() {
  echo "scan demo: $*" >&2
  exit 1
}
code=0
output=$(scripts/scan --demo --clean) || code=$?
[ "$code" -eq 0 ] || {
  printf '%s\n' "$output" >&2
  fail "exit code $code after --clean, not 0"
}
first=$(sed -n '/^== velmora.exe \/scan (scan)$/,/^== velmora.exe \/clean/p' <<<"$output")
count=0
while IFS= read -r line; do
  family=${line#planted: }
  family=${family%% at *}
  location=${line#* at }
  grep -qxF -e "detection: $family" -e "lookup detection: $family" <<<"$first" ||
    fail "the scan does not name $family"
  # A module's path is as the process list gives it, in any case.
  grep -qixF "$location Detected: $family" <<<"$first" || fail "the log does not list $location"
  count=$((count + 1))
done < <(grep '^planted: ' <<<"$output")
[ "$count" -gt 0 ] || fail "nothing planted"
grep -q '^exit code: 3 (found, everything removed)$' <<<"$output" || fail "the cleaning did not remove everything"
grep -q '^planted: trojan.win32.velmorademo at ' <<<"$output" || fail "no demo module planted"
report=$(tail -n 1 <<<"$output")
[[ "$report" == "report: /"* ]] || fail "the last line is not the report: $report"
/usr/bin/python3 tests/tools/validate_report.py docs/report.schema.json "${report#report: }" >/dev/null ||
  fail "the report is not valid"
echo "scan demo: $count planted traces named, removed, and the last scan clean"
