#!/usr/bin/env bash
# scripts/scan --demo --clean as a newcomer runs it: everything planted (the traces and the
# module the service knows) is named by the first scan's output and its log, the cleaning
# removes it, the last scan finds nothing (exit code 0) and the last line names a report on
# this machine that the schema accepts. With --restore (scripts/scan --demo --clean --restore)
# the cleaning's quarantine is put back after the restart, and the last scan finds every
# planted item again (exit code 1).
#
#   scan_demo_test.sh [--restore]
set -euo pipefail
cd "$(dirname "$0")/../.."
fail() {
  echo "scan demo: $*" >&2
  exit 1
}
restore=()
expected=0
if [ "${1:-}" = --restore ]; then
  restore=(--restore)
  expected=1
fi
code=0
output=$(scripts/scan --demo --clean "${restore[@]}") || code=$?
[ "$code" -eq "$expected" ] || {
  printf '%s\n' "$output" >&2
  fail "exit code $code after --clean ${restore[*]}, not $expected"
}
last=$(sed -n '/^== velmora.exe \/scan (rescan)$/,$p' <<<"$output")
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
  if [ "$expected" -eq 1 ]; then
    grep -qixF "$location Detected: $family" <<<"$last" ||
      fail "$location is not back after the restore"
  fi
  count=$((count + 1))
done < <(grep '^planted: ' <<<"$output")
[ "$count" -gt 0 ] || fail "nothing planted"
grep -q '^exit code: 3 (found, everything removed)$' <<<"$output" || fail "the cleaning did not remove everything"
# The cleaning's log says where the removed objects are and how they come back.
grep -q '^The removed objects have been saved in C:\\ProgramData\\Quintaro\\Velmora\\Quarantine\. .*velmora\.exe /restore=[0-9a-f-]*$' <<<"$output" ||
  fail "the cleaning's log does not name the quarantine run"
grep -q '^planted: trojan.win32.velmorademo at ' <<<"$output" || fail "no demo module planted"
report=$(tail -n 1 <<<"$output")
[[ "$report" == "report: /"* ]] || fail "the last line is not the report: $report"
/usr/bin/python3 tests/tools/validate_report.py docs/report.schema.json "${report#report: }" >/dev/null ||
  fail "the report is not valid"
if [ "$expected" -eq 1 ]; then
  grep -q '^restore: \([0-9]*\) of \1 put back$' <<<"$output" || fail "the restore did not put back everything"
  grep -q '^quarantine: the removed objects are saved in .* as run [0-9a-f-]*; to put them back: velmora.exe /restore=' <<<"$output" ||
    fail "the cleaning does not say where it saved what it removed"
  echo "scan demo: $count planted traces named, removed, restored and found again"
else
  echo "scan demo: $count planted traces named, removed, and the last scan clean"
fi
