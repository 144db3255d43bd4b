#!/usr/bin/env bash
# The module scan of the real program under WOW64: every process of this prefix (its own copy,
# made by run_in_prefix.sh) gives module paths, the 64-bit ones through the embedded lister;
# the lister itself, running then, is the one process left out, and its folder is gone
# afterwards. Without a place for the lister the scan goes on and says why.
#
#   module_scan_test.sh <program>
set -euo pipefail
program=$1
out=$(wine "$program" | tr -d '\r')
value() { sed -n "s/^$1: //p" <<<"$out"; }
processes=$(value processes)
with_paths=$(value 'processes with module paths')
files=$(value 'module files')
echo "processes: $processes, with module paths: $with_paths, module files: $files"
fail() { echo "module_scan_test: $*" >&2; echo "$out" >&2; exit 1; }
grep -qx '64-bit modules: listed' <<<"$out" || fail "the 64-bit modules were not listed"
[ -n "$processes" ] && [ "$processes" -ge 2 ] || fail "no processes"
[ "$with_paths" = $((processes - 1)) ] ||
  fail "$with_paths of $processes processes (one the lister) gave module paths"
wineserver -w
left=$(find "$WINEPREFIX/drive_c/users" -name 'velmora-*' 2>/dev/null)
[ -z "$left" ] || fail "left behind: $left"

# With no temporary folder to put the lister in, the scan goes on without the 64-bit modules
# and says why.
windows_program=$(winepath -w "$program")
out=$(wine cmd /c "set TMP=C:\\no such folder& set TEMP=C:\\no such folder& $windows_program" |
  tr -d '\r')
grep -qx '64-bit modules: not listed, no private folder for the lister' <<<"$out" ||
  fail "no word of the missing folder"
[ -n "$(value sections)" ] || fail "the scan did not go on"
echo "without a temporary folder: processes with module paths: $(value 'processes with module paths')"
