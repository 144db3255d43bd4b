#!/usr/bin/env bash
# One language's walk through every page with planted detections, as a user sees it: the
# start page, the scan page while the lookup answer drips in (every name link and plus box in
# view must show its name and its box on screen), the results page with a block expanded
# (the long name clipped before the divider), the exit page, the cleaning's progress dialog
# and the page after cleaning. The screenshots stay under <artefacts>/<language>.
#
#   window_languages_test.sh <window_driver.exe> <program.exe> <skin folder> <artefacts>
#                            <abbreviation>
set -uo pipefail
driver=$1
program=$2
skin=$3
artefacts=$4
language=$5
mkdir -p "$artefacts"
source "$(dirname "$0")/window_test_lib.sh"
shots=$artefacts/$language
mkdir -p "$shots"
# The screenshots lay the dialogs over the main window as Wine stacks them (screenshot.sh).
export VELMORA_WINDOW_DRIVER=$driver

record_links
folder=$WINEPREFIX/drive_c/velmora-lang
mkdir -p "$folder"
for file in freevpn-a.dll freevpn-b.dll toolbar.exe popup.exe tracker.dll dialer.exe hijack.exe \
  miner.exe; do
  echo planted >"$folder/$file"
done
wine reg add 'HKCU\Software\VelmoraLang\Toolbar' /f /reg:32 >/dev/null
wineserver -w

# How many pixels of a screen rectangle are of the name links' red (204, 0, 0), give or take
# the edges that the font smoothing mixes with the background.
red_pixels() {  # <shot> <left> <top> <width> <height>
  convert "$1" -crop "$4x$5+$2+$3" +repage \
    -fx '(r > 0.6 && g < 0.3 && b < 0.3) ? 1 : 0' -format '%[fx:int(mean*w*h+0.5)]' info:
}
# Every name link and plus/minus box in view shows on screen: a name's red text and the box's
# picture at the windows' places.
names_and_boxes_drawn() {  # <shot> <what>
  local shot=$1 what=$2 line hwnd visible x y w h seen=0
  run find MalwareLinkStatic --parent Pelloquin
  while read -r hwnd visible x y w h _; do
    [ "$visible" = 1 ] || continue
    # Only what the client shows: a link below the last whole line is cut by the client.
    [ $((y + h)) -le $((client_y + client_h)) ] || continue
    seen=$((seen + 1))
    local red
    red=$(red_pixels "$shot" "$x" "$y" "$w" "$h")
    [ "$red" -ge 20 ] || fail "$what: name link $hwnd at $x,$y ${w}x$h shows $red red pixels"
  done <<<"$out"
  [ "$seen" -ge 3 ] || fail "$what: only $seen name links in view"
  run find PlusMinusButton --parent Pelloquin
  while read -r hwnd visible x y w h _; do
    [ "$visible" = 1 ] || continue
    [ $((y + h)) -le $((client_y + client_h)) ] || continue
    "$compare" "$shot" "$skin/plus_box.jpg" "$x,$y" >"$artefacts/compare.txt" 2>&1 ||
      "$compare" "$shot" "$skin/minus_box.jpg" "$x,$y" >>"$artefacts/compare.txt" 2>&1 ||
      { out=$(cat "$artefacts/compare.txt"); fail "$what: plus/minus box $hwnd at $x,$y not drawn"; }
  done <<<"$out"
}

wine "$program" "-l=$language" &
pid=$!
ok "^[0-9a-f]+ 1 " wait Pelloquin --visible --timeout 30000
window_origin
visible StartButton
sleep 0.5
"$screenshot" "$shots/1_start.png"

# --- The scan page while the lookup answer is on its way. -----------------------------------
run find CustomListViewClient --parent Pelloquin
read -r _ _ client_x client_y client_w client_h _ <<<"$out"
ok "" click StartButton --parent Pelloquin
# The traces are found early; the links are there once the list has painted them.
deadline=$((SECONDS + 120))
until [ "$(count_of MalwareLinkStatic)" -ge 4 ] && run find IndicatorBar --parent Pelloquin &&
  [[ "$out" == *" 1 "* ]]; do
  [ $SECONDS -lt $deadline ] || { fail "no detections on the scan page"; break; }
  sleep 0.2
done
# The lookup answer drips in over several seconds: the scan page stays, and each of three
# looks at it finds every block in view whole.
for look in 1 2 3; do
  sleep 0.7
  run find NextButton1 --parent Pelloquin
  [ "$rc" -ne 0 ] || { fail "the scan ended before look $look"; break; }
  "$screenshot" "$shots/2_scanning_$look.png"
  names_and_boxes_drawn "$shots/2_scanning_$look.png" "scan page, look $look"
done

# --- Results with the long name expanded, and one more block. -------------------------------
visible NextButton1 180000
visible CleanInfectionsButton
ok "" click PlusMinusButton --title 1 --parent Pelloquin
ok "" click PlusMinusButton --title 2 --parent Pelloquin
sleep 0.8
"$screenshot" "$shots/3_results.png"
names_and_boxes_drawn "$shots/3_results.png" "results page"
# The long name ends before the divider (the list's middle, in frame coordinates), so the
# risk column beside it stays readable.
run find CustomListView --parent Pelloquin
read -r _ _ frame_x _ frame_w _ _ <<<"$out"
divider=$((frame_x + (frame_w - 2) / 2))
run find MalwareLinkStatic --title 1 --parent Pelloquin
read -r _ _ link_x _ link_w _ _ <<<"$out"
[ $((link_x + link_w)) -lt "$divider" ] ||
  fail "the long name reaches x $((link_x + link_w)), the divider is at $divider"

# --- The exit page, and back. ---------------------------------------------------------------
ok "" click NextButton1 --parent Pelloquin
visible NextButton2
sleep 0.5
"$screenshot" "$shots/4_exit.png"
ok "" click PreviousButton --parent Pelloquin
visible CleanInfectionsButton

# --- Cleaning: the progress dialog stands while the restore point fails; then it runs. ------
# The progress dialog is a box without buttons of its own: each prompt is found by a button
# it has.
prompt() { ok "" box --button "$1" --timeout 60000; }
answer_prompt() { ok "" answer "$1" --button "$1" --timeout 20000; }
ok "" click CleanInfectionsButton --parent Pelloquin
prompt 6
answer_prompt 6  # yes, a restore point
prompt 2         # Wine refuses it; the progress dialog stands behind the prompt
sleep 0.5
"$screenshot" "$shots/5_cleaning.png"
answer_prompt 1  # clean anyway
prompt 7         # the completion message
sleep 0.3
"$screenshot" "$shots/6_cleaned_message.png"
answer_prompt 7  # no product page
visible BuyNowButton
sleep 0.8
"$screenshot" "$shots/7_after_cleaning.png"
for file in freevpn-a.dll toolbar.exe miner.exe; do
  [ ! -e "$folder/$file" ] || fail "$file is still there after cleaning"
done

ok "" close Pelloquin
ok "" wait Pelloquin --gone --timeout 20000
wait "$pid"
code=$?
[ "$code" -eq 0 ] || fail "exit code $code"
finish "window languages $language"
