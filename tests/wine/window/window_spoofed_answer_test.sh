#!/usr/bin/env bash
# A forged lookup answer that names the sections of kernel32.dll and of the scanner itself:
# after Clean infections both files are still there, no deletion at restart names them, and
# the saved log lists them as left in place.
#
#   window_spoofed_answer_test.sh <window_driver.exe> <velmora_spoofed.exe> <artefacts>
set -uo pipefail
driver=$1
program=$2
artefacts=$3
source "$(dirname "$0")/window_test_lib.sh"
bits=${VELMORA_WINE_PREFIX:-64}

system=$WINEPREFIX/drive_c/windows/system32
[ "$bits" = 64 ] && system=$WINEPREFIX/drive_c/windows/syswow64
before=$(sha1sum <"$system/kernel32.dll")
program_before=$(sha1sum <"$program")

# Started from a folder inside the prefix, as a user would start it.
cd "$WINEPREFIX/drive_c" || exit 1
wine "$program" &
pid=$!
ok "^[0-9a-f]+ 1 " wait Pelloquin --visible --timeout 30000
to_results
visible CleanInfectionsButton
ok "" click CleanInfectionsButton --parent Pelloquin
ok "" answer 7 --title "System Restore" --timeout 20000
# Nothing went, so no completion message; nothing is left that a run could remove.
visible BuyNowButton 60000
run box --timeout 2000
[ "$rc" -ne 0 ] || fail "a message came although nothing was removed"

ok "" click SaveLogStatic --parent Pelloquin
ok "" wait Edit --parent '#32770' --visible --timeout 20000
ok "" settext Edit 'C:\spoofed.log' --parent '#32770'
ok "" answer 1 --timeout 20000
log=$WINEPREFIX/drive_c/spoofed.log
for _ in $(seq 100); do [ -s "$log" ] && break; sleep 0.1; done
iconv -f UTF-16LE -t UTF-8 "$log" >"$artefacts/spoofed.log.txt" 2>/dev/null || fail "no log written"
grep -qi 'kernel32\.dll Detected: trojan\.spoofed (left in place: a part of Windows or of this scanner)' \
  "$artefacts/spoofed.log.txt" || fail "the log does not say why kernel32.dll stayed"
grep -qi 'velmora_spoofed\.exe Detected: trojan\.spoofed (left in place' "$artefacts/spoofed.log.txt" ||
  fail "the log does not say why the scanner stayed"

ok "" close Pelloquin
ok "" wait Pelloquin --gone --timeout 20000
wait "$pid"
wineserver -w
[ "$(sha1sum <"$system/kernel32.dll")" = "$before" ] || fail "kernel32.dll changed"
[ "$(sha1sum <"$program")" = "$program_before" ] || fail "the scanner changed"
pending=$(wine reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' \
  /v PendingFileRenameOperations /reg:"$bits" 2>/dev/null | tr -d '\r')
if grep -qi -e kernel32 -e velmora_spoofed <<<"$pending"; then
  out=$pending
  fail "a deletion at restart names a protected file"
fi
finish "spoofed answer"
