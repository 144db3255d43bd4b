#!/usr/bin/env bash
# A cleaning whose quarantine has no room: a 1 MiB file system is mounted on the common
# application data folder of this prefix (the quarantine refuses a mount point, which Windows
# and Wine show as a link, on its own folders), in a mount namespace of this test's own (nothing else sees it), and
# QuarantineTest.FullVolume cleans a file that does not fit and one that does.
#
#   quarantine_full_volume_test.sh <velmora_wine_tests.exe>
set -euo pipefail
tests=$1
folder=$WINEPREFIX/drive_c/ProgramData
mkdir -p "$folder"
# The prefix's server must start inside the namespace to see the mount.
wineserver -k 2>/dev/null || true
exec unshare -m bash -c '
  set -euo pipefail
  mount -t tmpfs -o size=1m velmora-quarantine "$1"
  VELMORA_QUARANTINE_FULL=1 wine "$2" --gtest_filter=QuarantineTest.FullVolume
  wineserver -w
' _ "$folder" "$tests"
