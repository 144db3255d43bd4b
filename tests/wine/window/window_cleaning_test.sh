#!/usr/bin/env bash
# Clean infections through the window: the restore-point question, Wine's refused restore
# point (Cancel removes nothing and leaves the button working), then a run without one that
# removes the planted files and keys, keeps the system file it was told about, counts only
# what went in its message and opens the order page on Yes.
#
#   window_cleaning_test.sh <window_driver.exe> <velmora_cleaning.exe> <artefacts>
set -uo pipefail
driver=$1
program=$2
artefacts=$3
mkdir -p "$artefacts"
source "$(dirname "$0")/window_test_lib.sh"

record_links
folder=$WINEPREFIX/drive_c/velmora-clean
mkdir -p "$folder"
echo bad >"$folder/bad.dll"
echo hidden >"$folder/hidden.dll"
wine attrib +r +h 'C:\velmora-clean\hidden.dll' >/dev/null 2>&1
wine reg add 'HKCU\Software\VelmoraClean\Child' /f /reg:32 >/dev/null
wine reg add 'HKCU\Software\VelmoraCleanValue' /v Bad /d x /f /reg:32 >/dev/null
wine reg add 'HKCU\Software\VelmoraCleanValue' /v Good /d y /f /reg:32 >/dev/null
kernel32=$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll
kernel32_sum=$(sha1sum <"$kernel32")
wineserver -w

planted() {
  [ -e "$folder/bad.dll" ] && [ -e "$folder/hidden.dll" ] &&
    wine reg query 'HKCU\Software\VelmoraClean' /reg:32 >/dev/null 2>&1
}

wine "$program" &
pid=$!
ok "^[0-9a-f]+ 1 " wait Pelloquin --visible --timeout 30000
to_results
visible CleanInfectionsButton

# The question comes first, with no progress dialog behind it. Yes to the restore point; the
# progress dialog (captioned with the window title) shows; Wine refuses to make one; Cancel
# on that prompt stops the run.
ok "" click CleanInfectionsButton --parent Pelloquin
ok "^System Restore" box --title "System Restore" --timeout 20000
sleep 0.5
run find '#32770' --title "Quintaro Velmora"
[ "$rc" -eq 1 ] || fail "the progress dialog shows while the restore-point question is asked"
"$screenshot" "$artefacts/cleaning_question.png"
ok "" answer 6 --title "System Restore" --timeout 20000
ok "^System Restore Point Error" box --title "System Restore Point Error" --timeout 20000
ok "^[0-9a-f]+ 1 " find '#32770' --title "Quintaro Velmora"
sleep 0.5
"$screenshot" "$artefacts/cleaning_progress_prompt.png"
ok "" answer 2 --title "System Restore Point Error" --timeout 20000
sleep 1
planted || fail "Cancel on the restore-point error removed something"
visible CleanInfectionsButton
absent BuyNowButton

# Again, without a restore point.
ok "" click CleanInfectionsButton --parent Pelloquin
ok "" answer 7 --title "System Restore" --timeout 20000
ok "^Cleaned all" box --title "Cleaned all" --timeout 60000
# Two files, a key and a value went; the system file was only named.
[[ "$out" == *"4 malware objects have been removed now"* ]] || fail "completion message counts"
# Where the removed objects went, and how they come back (the driver doubles backslashes).
[[ "$out" == *'saved in C:\\ProgramData\\Quintaro\\Velmora\\Quarantine'*'/restore='* ]] ||
  fail "the completion message does not say where the removed objects were saved"
"$screenshot" "$artefacts/cleaning_done_message.png"
ok "" answer 6 --title "Cleaned all"
visible BuyNowButton
hidden CleanInfectionsButton

deadline=$((SECONDS + 15))
until grep -q 't=order5_infected' "$links"; do
  [ $SECONDS -lt $deadline ] || { out=$(cat "$links"); fail "the order page was not opened"; break; }
  sleep 0.2
done
[ ! -e "$folder/bad.dll" ] || fail "bad.dll is still there"
[ ! -e "$folder/hidden.dll" ] || fail "the read-only hidden file is still there"
if wine reg query 'HKCU\Software\VelmoraClean' /reg:32 >/dev/null 2>&1; then
  fail "the key is still there"
fi
if wine reg query 'HKCU\Software\VelmoraCleanValue' /v Bad /reg:32 >/dev/null 2>&1; then
  fail "the value is still there"
fi
wine reg query 'HKCU\Software\VelmoraCleanValue' /v Good /reg:32 >/dev/null 2>&1 ||
  fail "the value beside it went too"
[ "$(sha1sum <"$kernel32")" = "$kernel32_sum" ] || fail "kernel32.dll changed"
sleep 0.3
"$screenshot" "$artefacts/results_cleaned.png"

ok "" close Pelloquin
ok "" wait Pelloquin --gone --timeout 20000
wait "$pid"
code=$?
[ "$code" -eq 0 ] || fail "exit code $code"

# Everything the window's cleaning removed comes back from the quarantine.
wine "$program" /restore=all >"$artefacts/restore.out" 2>&1 || {
  out=$(cat "$artefacts/restore.out")
  fail "the restore failed"
}
planted || fail "the restore did not put back the files and the key"
wine reg query 'HKCU\Software\VelmoraCleanValue' /v Bad /reg:32 >/dev/null 2>&1 ||
  fail "the restore did not put back the value"
# Nothing pending names the system file.
if wine reg query 'HKLM\System\CurrentControlSet\Control\Session Manager' \
  /v PendingFileRenameOperations /reg:${VELMORA_WINE_PREFIX:-64} 2>/dev/null | grep -qi kernel32; then
  fail "kernel32.dll is scheduled for deletion"
fi
finish "window cleaning"
