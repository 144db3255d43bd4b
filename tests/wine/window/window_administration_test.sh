#!/usr/bin/env bash
# The administrator's settings in the window: a malformed service address (on the command
# line or in the policy) or an exclusion rule that does not parse shows the error box and ends
# the program with exit code 2 before anything is scanned; with an exclusions file, Clean
# infections leaves the excluded file where it is (shown grey, with its note) and the log saved
# afterwards says "Cleaning: On" and what became of every location.
#
#   window_administration_test.sh <window_driver.exe> <velmora_cleaning.exe> <artefacts>
set -uo pipefail
driver=$1
program=$2
artefacts=$3
mkdir -p "$artefacts"
source "$(dirname "$0")/window_test_lib.sh"
policy='HKLM\SOFTWARE\Policies\Quintaro\Velmora'

# refused <what> <box text regex> <program arguments...>: the box, then exit code 2 and no window.
refused() {
  local what=$1 text=$2
  shift 2
  wine "$program" "$@" &
  local pid=$!
  ok "^Quintaro Velmora"$'\n'"(.*"$'\n'")?$text" box --timeout 30000
  ok "" answer 1 --timeout 10000
  wait "$pid"
  local code=$?
  [ "$code" -eq 2 ] || fail "$what: exit code $code"
  run find Pelloquin
  [ "$rc" -ne 0 ] || fail "$what: the window appeared"
}
refused "a malformed /service" '/service is not <host>\[:<port>\]: "bad:port"' /service=bad:port
wine reg add "$policy" /v LookupService /d 'not an address' /f /reg:64 >/dev/null
refused "a malformed policy address" 'the policy value LookupService is not'
wine reg delete "$policy" /f /reg:64 >/dev/null
printf 'path:C:\\velmora-clean\r\nkey:HKCU\\Software\r\n' >"$WINEPREFIX/drive_c/bad-rules.txt"
refused "a bad exclusion rule" 'C:\\\\bad-rules.txt, line 2: the key must begin' '/exclude=C:\bad-rules.txt'

# The cleaning with one file excluded, by the policy.
folder=$WINEPREFIX/drive_c/velmora-clean
mkdir -p "$folder"
echo bad >"$folder/bad.dll"
echo ours >"$folder/hidden.dll"
wine reg add 'HKCU\Software\VelmoraClean' /f /reg:32 >/dev/null
wine reg add 'HKCU\Software\VelmoraCleanValue' /v Bad /d x /f /reg:32 >/dev/null
wine reg add "$policy" /v Exclusions /t REG_MULTI_SZ /d 'path:%SystemDrive%\velmora-clean\hid*.dll' \
  /f /reg:64 >/dev/null
wineserver -w

wine "$program" &
pid=$!
ok "^[0-9a-f]+ 1 " wait Pelloquin --visible --timeout 30000
to_results
"$screenshot" "$artefacts/administration_results.png"
ok "" click CleanInfectionsButton --parent Pelloquin
ok "" answer 7 --title "System Restore" --timeout 20000
ok "^Cleaned all" box --title "Cleaned all" --timeout 60000
[[ "$out" == *"3 malware objects have been removed now"* ]] || fail "completion message counts"
ok "" answer 7 --title "Cleaned all"
[ ! -e "$folder/bad.dll" ] || fail "bad.dll is still there"
[ -e "$folder/hidden.dll" ] || fail "the excluded file was removed"
# The excluded file stays listed; expanded, it shows grey with its note.
ok "" click PlusMinusButton --title 1 --parent Pelloquin
sleep 0.3
"$screenshot" "$artefacts/administration_cleaned.png"

ok "" click SaveLogStatic --parent Pelloquin
ok "" wait Edit --parent '#32770' --visible --timeout 20000
ok "" settext Edit 'C:\cleaned.log' --parent '#32770'
ok "" answer 1 --timeout 20000
log=$WINEPREFIX/drive_c/cleaned.log
for _ in $(seq 100); do [ -s "$log" ] && break; sleep 0.1; done
iconv -f UTF-16LE -t UTF-8 "$log" | tr -d '\r' >"$artefacts/cleaned.log.txt" 2>/dev/null || fail "no log written"
for line in 'Cleaning: On' \
  'C:\velmora-clean\bad.dll Detected: adware.cleanme (removed)' \
  'HKEY_CURRENT_USER\Software\VelmoraClean Detected: adware.cleanme (removed)' \
  'HKEY_CURRENT_USER\Software\VelmoraCleanValue\Bad Detected: adware.cleanme (removed)' \
  'Excluded by the administrator, never cleaned:' \
  'C:\velmora-clean\hidden.dll Detected: adware.cleanme (excluded: path:%SystemDrive%\velmora-clean\hid*.dll)'; do
  grep -qixF "$line" "$artefacts/cleaned.log.txt" || { out=$(cat "$artefacts/cleaned.log.txt"); fail "no log line: $line"; }
done
grep -qi 'kernel32\.dll Detected: trojan\.imitator (left in place: a part of Windows' \
  "$artefacts/cleaned.log.txt" || fail "the protected system file's line"

ok "" close Pelloquin
ok "" wait Pelloquin --gone --timeout 20000
wait "$pid"
code=$?
[ "$code" -eq 0 ] || fail "exit code $code"
finish "window administration"
