#!/usr/bin/env bash
# The part of scripts/scan that runs inside the private prefix (run_in_prefix.sh made it and
# set WINEPREFIX): plants the demo traces, runs the scans, copies each report and log out to
# the host folder and prints them.
#
#   scan_in_prefix.sh <program> <host folder> <demo 0|1> <clean 0|1> [switch ...]
set -euo pipefail
program=$1
out=$2
demo=$3
clean=$4
shift 4
switches=("$@")
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$WINEPREFIX/drive_c/velmora-scan"

if [ "$demo" -eq 1 ]; then
  # shellcheck source=../tests/wine/plant_traces.sh
  . "$here/tests/wine/plant_traces.sh"
  # The Windows folder is left out: the cleaning never touches it, so --clean could not
  # show a clean machine.
  plant_shipped_traces "$here/resources/traces.txt" outside-windows
  for line in "${planted[@]}"; do
    IFS=$'\t' read -r family location _ <<<"$line"
    echo "planted: $family at $location"
  done
fi

# One scan: <name> [switch ...]. Sets `code` and `report`.
scan() {
  local name=$1
  shift
  echo "== velmora.exe $* (${name})"
  code=0
  wine "$program" "$@" "/report=C:\\velmora-scan\\$name.json" "/log=C:\\velmora-scan\\$name.log" \
    "${switches[@]}" | tr -d '\r' || code=$?
  report=$out/$name.json
  local log=$WINEPREFIX/drive_c/velmora-scan/$name.log
  if [ -f "$WINEPREFIX/drive_c/velmora-scan/$name.json" ]; then
    cp "$WINEPREFIX/drive_c/velmora-scan/$name.json" "$report"
  fi
  if [ -f "$log" ]; then
    cp "$log" "$out/$name.log"
    echo "== scan log"
    iconv -f UTF-16LE -t UTF-8 "$log" | tr -d '\r'
  fi
}

scan scan /scan
if [ "$clean" -eq 1 ]; then
  scan clean /clean
  scan rescan /scan
fi
echo "report: $report"
exit "$code"
