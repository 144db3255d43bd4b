#!/usr/bin/env bash
# The shipped database in this prefix (its own copy, made by run_in_prefix.sh): a scan of the
# clean prefix reports no detection; then locations taken from the database itself are laid
# out (extension keys in the 32-bit and the 64-bit registry view, for both browsers, machine
# and user; files and registry entries of named families) and each is reported under its
# family name, and nothing else is.
#
#   shipped_traces_test.sh <program> <record text>
set -euo pipefail
program=$1
records=$2

# Exit code 1: something was found and left in place.
scan() { { wine "$program" /scan || [ $? -eq 1 ]; } | tr -d '\r'; }
fail() {
  echo "shipped traces: $*" >&2
  exit 1
}

report=$(scan)
grep -q '^trace records: ' <<<"$report" || fail "no trace phase in the report: $report"
if grep -q '^detection: ' <<<"$report"; then
  grep -A2 '^detection: ' <<<"$report" >&2
  fail "the clean prefix has detections"
fi

# shellcheck source=plant_traces.sh
. "$(dirname "$0")/plant_traces.sh"
plant_fail() { fail "$@"; }
plant_shipped_traces "$records"
expected=()  # "family<TAB>location text", one per planted location
for line in "${planted[@]}"; do expected+=("$(cut -f1,2 <<<"$line")"); done

report=$(scan)
# The report lists "detection: <name>" and below it the locations, indented by two spaces.
found=$(awk '/^detection: / { name = substr($0, 12); next }
             /^  / && name != "" { print name "\t" substr($0, 3) }' <<<"$report" | sort -u)
want=$(printf '%s\n' "${expected[@]}" | sort -u)
if ! diff -u <(printf '%s\n' "$want") <(printf '%s\n' "$found"); then
  printf '%s\n' "$report" >&2
  fail "planted locations not reported as expected"
fi
echo "shipped traces: clean prefix clean, ${#expected[@]} planted locations found"
