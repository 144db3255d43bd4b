#!/usr/bin/env bash
# The part of scripts/scan that runs inside the private prefix (run_in_prefix.sh made it and
# set WINEPREFIX) while the lookup service serves: plants the demo traces and the demo module,
# runs the scans, copies each report and log out to the host folder and prints them.
#
#   scan_in_prefix.sh <program> <host folder> <demo 0|1> <clean 0|1> <restore 0|1>
#                     <velmora-lookupd> <database> <folder of velmora_module_host.exe>
#                     [switch ...]
set -euo pipefail
program=$1
out=$2
demo=$3
clean=$4
restore=$5
lookupd=$6
database=$7
modules=$8
shift 8
switches=("$@")
here=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$WINEPREFIX/drive_c/velmora-scan"

# The process that has the demo module loaded.
start_module_host() {
  wine "$modules/velmora_module_host.exe" - 'C:\velmora-demo\velmora-demo.dll' \
    >"$WINEPREFIX/module-host.out" 2>&1 &
  module_host=$!
  for _ in $(seq 300); do
    grep -q ready "$WINEPREFIX/module-host.out" && break
    sleep 0.1
  done
  grep -q ready "$WINEPREFIX/module-host.out" || {
    echo "scan: the demo module host did not start: $(cat "$WINEPREFIX/module-host.out")" >&2
    exit 2
  }
}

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
  # A module the service knows as bad, loaded by a process that runs during the scan: a test
  # DLL of this project, its SHA-1 added to the service's database as an analyst would.
  mkdir -p "$WINEPREFIX/drive_c/velmora-demo"
  cp "$modules/velmora_test_plain.dll" "$WINEPREFIX/drive_c/velmora-demo/velmora-demo.dll"
  module_name=Trojan.Win32.VelmoraDemo
  "$lookupd" add --database "$database" \
    "$(sha1sum "$WINEPREFIX/drive_c/velmora-demo/velmora-demo.dll" | cut -d' ' -f1)" "$module_name" >/dev/null
  start_module_host
  echo "planted: ${module_name,,} at C:\velmora-demo\velmora-demo.dll"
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
  # A new start of Windows: the demo process ends, and what was in use is deleted now.
  echo "== restart of the prefix"
  [ -z "${module_host:-}" ] || kill "$module_host" 2>/dev/null || true
  wineserver -k
  wineboot -r >/dev/null 2>&1
  wineserver -w
  if [ "$restore" -eq 1 ]; then
    # Everything the cleaning saved goes back where it was; the demo process starts again.
    echo "== velmora.exe /restore=all"
    restore_code=0
    wine "$program" /restore=all | tr -d '\r' || restore_code=$?
    if [ "$restore_code" -ne 0 ]; then
      echo "scan: the restore ended with exit code $restore_code" >&2
      exit 2
    fi
    [ "$demo" -eq 0 ] || start_module_host
  fi
  scan rescan /scan
fi
echo "report: $report"
exit "$code"
