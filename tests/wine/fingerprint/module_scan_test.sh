#!/usr/bin/env bash
# The module scan of the real program. In the 64-bit prefix (its own copy, made by
# run_in_prefix.sh) every process gives module paths, the 64-bit ones through the embedded
# lister; the lister itself, running then, is the one process left out, and its folder is gone
# afterwards. Without a place for the lister the scan goes on and says why. In the 32-bit
# prefix nothing of this happens: every process is read by the 32-bit calls.
#
#   module_scan_test.sh <program>
set -euo pipefail
program=$1
bits=${VELMORA_WINE_PREFIX:-64}
out=$(wine "$program" /scan | tr -d '\r')
value() { sed -n "s/^$1: //p" <<<"$out"; }
processes=$(value processes)
with_paths=$(value 'processes with module paths')
echo "$bits-bit prefix: processes: $processes, with module paths: $with_paths," \
  "module files: $(value 'module files')"
fail() { echo "module_scan_test: $*" >&2; echo "$out" >&2; exit 1; }
[ -n "$processes" ] && [ "$processes" -ge 2 ] || fail "no processes"
if [ "$bits" = 64 ]; then
  grep -qx '64-bit modules: listed' <<<"$out" || fail "the 64-bit modules were not listed"
  [ "$with_paths" = $((processes - 1)) ] ||
    fail "$with_paths of $processes processes (one the lister) gave module paths"
else
  ! grep -q '^64-bit modules' <<<"$out" || fail "a lister in the 32-bit prefix"
  [ "$with_paths" = "$processes" ] || fail "$with_paths of $processes processes gave module paths"
fi
wineserver -w
left=$(find "$WINEPREFIX/drive_c/users" -name 'velmora-*' 2>/dev/null)
[ -z "$left" ] || fail "left behind: $left"
[ "$bits" = 64 ] || exit 0

# With no temporary folder to put the lister in, the scan goes on without the 64-bit modules
# and says why.
windows_program=$(winepath -w "$program")
out=$(wine cmd /c "set TMP=C:\\no such folder& set TEMP=C:\\no such folder& $windows_program /scan" |
  tr -d '\r')
grep -qx '64-bit modules: not listed, no private folder for the lister' <<<"$out" ||
  fail "no word of the missing folder"
[ -n "$(value sections)" ] || fail "the scan did not go on"
echo "without a temporary folder: processes with module paths: $(value 'processes with module paths')"
