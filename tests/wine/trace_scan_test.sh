#!/usr/bin/env bash
# The trace phase end to end: lays out files and registry entries in this prefix (its own
# copy, made by run_in_prefix.sh), runs the program built with trace_scan_records.txt and
# compares what it reports with trace_scan_expected.txt.
#
#   trace_scan_test.sh <program> <expected output>
set -euo pipefail
program=$1
expected=$2
drive=$WINEPREFIX/drive_c

mkdir -p "$drive/windows/velmora-test/a-directory"
echo present >"$drive/windows/velmora-test/present.exe"
echo literal >"$drive/velmora-literal.txt"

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

# The token and module counts depend on the prefix, not on the traces.
actual=$(wine "$program" | tr -d '\r' |
  grep -v -E '^(location tokens|processes|module files|sections|unscannable files): ')
if ! diff -u "$expected" <(printf '%s\n' "$actual"); then
  echo "trace scan: unexpected report" >&2
  exit 1
fi
echo "trace scan: report as expected"
