#!/usr/bin/env bash
# The trace phase end to end: lays out files and registry entries in this prefix (its own
# copy, made by run_in_prefix.sh), runs the program built with trace_scan_records.txt and
# compares what it reports with trace_scan_expected.txt, where a line marked "[64] " or
# "[32] " is expected only in that prefix (VELMORA_WINE_PREFIX). After the report come two
# lines more: how many times a key of the traces was opened without a view flag and in the
# 64-bit view (KEY_WOW64_64KEY), counted from Wine's registry trace.
#
#   trace_scan_test.sh <program> <expected output>
set -euo pipefail
program=$1
expected=$2
bits=${VELMORA_WINE_PREFIX:-64}
drive=$WINEPREFIX/drive_c

mkdir -p "$drive/windows/velmora-test/a-directory"
echo present >"$drive/windows/velmora-test/present.exe"
echo literal >"$drive/velmora-literal.txt"

# On 32-bit Windows there is one view: /reg:64 writes the same keys as /reg:32.
reg() { wine reg add "$@" /f >/dev/null; }
reg 'HKLM\SOFTWARE\VelmoraTest\Only32' /reg:32
reg 'HKLM\SOFTWARE\VelmoraTest\Only64' /reg:64
reg 'HKLM\SOFTWARE\VelmoraTest\Both' /reg:32
reg 'HKLM\SOFTWARE\VelmoraTest\Both' /reg:64
reg 'HKLM\SOFTWARE\VelmoraTest\Both' /v Small /d small /reg:32
# More data than the 260 characters the check offers room for.
reg 'HKLM\SOFTWARE\VelmoraTest\Both' /v Long /d "$(printf 'L%.0s' $(seq 300))" /reg:32
reg 'HKCU\Software\VelmoraTest' /reg:32
# Only in the 64-bit view, under a location Windows 7 counts as shared: not looked up there.
reg 'HKLM\SOFTWARE\Classes\CLSID\{11111111-2222-3333-4444-555555555555}' /reg:64
reg 'HKCR\CLSID\{66666666-7777-8888-9999-000000000000}' /reg:32
wineserver -w

trace=$(mktemp)
trap 'rm -f "$trace"' EXIT
# The token and module counts depend on the prefix, not on the traces.
# Exit code 1: detections, left in place.
actual=$({ WINEDEBUG=+reg wine "$program" /scan 2>"$trace" || [ $? -eq 1 ]; } | tr -d '\r' |
  grep -v -E '^(location tokens|processes|processes with module paths|64-bit modules|module files|sections|unscannable files): ')
# Wine's own DLLs open keys of theirs in the 64-bit view too; only the traces' keys count.
view32_opens=0
view64_opens=0
while read -r mask; do
  if (((16#$mask & 0x100) != 0)); then
    view64_opens=$((view64_opens + 1))
  else
    view32_opens=$((view32_opens + 1))
  fi
done < <(grep -E 'NtOpenKeyEx .*(VelmoraTest|11111111-2222|66666666-7777)' "$trace" |
  sed -E 's/.*",([0-9a-f]+),[^,]*$/\1/')
actual+=$'\n'"default view opens: $view32_opens"$'\n'"64-bit view opens: $view64_opens"

if ! diff -u <(sed -n -E "/^\\[[0-9]+\\] /{s/^\\[$bits\\] //p;d};p" "$expected") \
  <(printf '%s\n' "$actual"); then
  echo "trace scan: unexpected report in the $bits-bit prefix" >&2
  exit 1
fi
echo "trace scan: report as expected in the $bits-bit prefix"
