#!/usr/bin/env bash
# The window without a mouse: keys typed for real (SendInput, so Shift is held as a user
# holds it) walk every page. Tab and Shift+Tab move the focus, whose dotted mark the control
# paints; Space and Enter do what a click does (the licence box, the licence link, Start, a
# plus box, Exit, an exit option); the arrows, Page Up/Down, Home and End scroll the list;
# Up/Down choose among the exit options and Escape goes back from the exit page.
#
#   window_keyboard_test.sh <window_driver.exe> <program.exe> <skin folder> <artefacts>
set -uo pipefail
driver=$1
program=$2
skin=$3
artefacts=$4
mkdir -p "$artefacts"
source "$(dirname "$0")/window_test_lib.sh"

record_links
folder=$WINEPREFIX/drive_c/velmora-lang
mkdir -p "$folder"
for file in freevpn-a.dll freevpn-b.dll toolbar.exe popup.exe tracker.dll dialer.exe hijack.exe \
  miner.exe; do
  echo planted >"$folder/$file"
done
wine reg add 'HKCU\Software\VelmoraLang\Toolbar' /f /reg:32 >/dev/null
wineserver -w

TAB=9 SHIFT_TAB=16+9 ENTER=13 SPACE=32 ESCAPE=27 PAGE_DOWN=34 END=35 HOME=36 UP=38 DOWN=40
type_keys() {
  ok "" input "$@"
  sleep 0.3
}
# Pixels of the focus mark's grey (51, 51, 51) on one screen row.
mark_pixels() {  # <shot> <left> <top> <width>
  convert "$1" -crop "$4x1+$2+$3" +repage \
    -fx '(abs(r - 0.2) < 0.06 && abs(g - 0.2) < 0.06 && abs(b - 0.2) < 0.06) ? 1 : 0' \
    -format '%[fx:int(mean*w+0.5)]' info:
}
link_top() {  # <id>: the name link's top on screen, empty when it is not in view
  run find MalwareLinkStatic --title "$1" --parent Pelloquin
  local visible y
  read -r _ visible _ y _ <<<"$out"
  [ "$visible" = 1 ] && echo "$y"
}

wine "$program" &
pid=$!
ok "^[0-9a-f]+ 1 " wait Pelloquin --visible --timeout 30000
window_origin
visible StartButton

# --- Start page: Help, Start, the licence box, the licence link, the web site link. --------
type_keys $TAB $TAB
sleep 0.3
"$screenshot" "$artefacts/keyboard_start_focus.png"
x=$((left + $(cfg StartButtonX) + 3))
y=$((top + $(cfg StartButtonY) + 3))
[ "$(mark_pixels "$artefacts/keyboard_start_focus.png" "$x" "$y" 140)" -ge 30 ] ||
  fail "no focus mark on the Start button"
type_keys $TAB $SPACE
hidden StartButton
type_keys $SPACE
visible StartButton
type_keys $TAB $ENTER
deadline=$((SECONDS + 15))
until grep -q 't=license' "$links"; do
  [ $SECONDS -lt $deadline ] || { fail "Enter on the licence link opened nothing"; break; }
  sleep 0.2
done
# Back to Start the other way round, and Enter starts the scan.
type_keys $SHIFT_TAB $SHIFT_TAB $ENTER
# The scan has started (it may be over already: the peer answers at once).
hidden StartButton

# --- Results page: the list's keys, a plus box, then Exit. ----------------------------------
visible NextButton1 180000
sleep 0.5
first=$(link_top 1)
[ -n "$first" ] || fail "the first block is not in view"
type_keys $END
[ -z "$(link_top 1)" ] && [ -n "$(link_top 7)" ] || fail "End did not show the last block"
type_keys $HOME
[ "$(link_top 1)" = "$first" ] || fail "Home did not go back to the top"
type_keys $PAGE_DOWN
[ -z "$(link_top 1)" ] && [ -n "$(link_top 6)" ] || fail "Page Down did not move a page"
type_keys $HOME $DOWN $DOWN
[ "$(link_top 2)" = "$first" ] || fail "two lines down: the second block is not on top"
type_keys $UP $UP
[ "$(link_top 1)" = "$first" ] || fail "two lines up: the first block is not on top"
# Help, Save log, the first name link, its plus box: Space expands the block (two locations),
# so the second block moves down a line.
second=$(link_top 2)
type_keys $TAB $TAB $TAB $TAB $SPACE
[ "$(link_top 2)" = $((second + 16)) ] || fail "Space on the plus box: block 2 at '$(link_top 2)'"
sleep 0.3
"$screenshot" "$artefacts/keyboard_results_focus.png"
# Backwards: the first name link, Save log, Help, around to the web site link, then Exit.
type_keys $SHIFT_TAB $SHIFT_TAB $SHIFT_TAB $SHIFT_TAB $SHIFT_TAB $ENTER
visible NextButton2

# --- Exit page: the options by their labels, Escape back. -----------------------------------
# Exit went with its page, so the walk begins again: Help, then the first option.
type_keys $TAB $TAB $SPACE
sleep 0.3
"$screenshot" "$artefacts/keyboard_exit_option1.png"
shows "$artefacts/keyboard_exit_option1.png" selected_radio Radio1
type_keys $DOWN $DOWN
sleep 0.3
"$screenshot" "$artefacts/keyboard_exit_option3.png"
shows "$artefacts/keyboard_exit_option3.png" selected_radio Radio3
shows "$artefacts/keyboard_exit_option3.png" unselected_radio Radio1
type_keys $UP
type_keys $ESCAPE
visible NextButton1
visible CleanInfectionsButton

ok "" close Pelloquin
ok "" wait Pelloquin --gone --timeout 20000
wait "$pid"
code=$?
[ "$code" -eq 0 ] || fail "exit code $code"
finish "window keyboard"
