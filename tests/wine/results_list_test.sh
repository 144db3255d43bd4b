#!/usr/bin/env bash
# The results page of a real scan, driven from outside: the program built with
# results_list_records.txt finds sixteen detections (more than a page) among files and a key
# planted here. Checked: the blocks in list order with their gradients (pixels against the
# configured colours), plus and minus, wheel and scroll bar, the divider and its limits, the
# encyclopedia and page links (seen by a browser script the prefix is given), Save log through
# the save dialog (the file read back line by line, its opening seen through the same
# script) and a read-only target (the message, nothing written). Screenshots stay in the
# artefact folder.
#
#   results_list_test.sh <program> <window_driver.exe> <artefacts>
set -uo pipefail
program=$1
driver=$2
artefacts=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/last_update.sh"
screenshot=$here/screenshot.sh
drive=$WINEPREFIX/drive_c
rm -rf "$artefacts"
mkdir -p "$artefacts"
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
d() { wine "$driver" "$@" 2>>"$artefacts/driver-stderr.txt"; }

# --- The machine ----------------------------------------------------------------------------
list=$drive/windows/velmora-list
long='long-folder-name-long-folder-name-long-folder-name-long-folder-name-long-folder-name-long-folder-name-'
names=(alpha.spy bravo.toolbar charlie.dialer delta.popup echo.tracker foxtrot.hijack golf.search
  hotel.banner india.keylog juliet.miner kilo.redirect lima.adware mike.bundle november.proxy
  oscar.cookie papa.clicker)
mkdir -p "$list/$long"
for name in "${names[@]}"; do echo x >"$list/$name.exe"; done
echo x >"$list/charlie-second.dll"
echo x >"$list/$long/charlie-third-file-with-a-long-name.dll"
wine reg add 'HKCU\Software\VelmoraListTest\Golf' /f /reg:32 >/dev/null

# Every page the program opens, and the log it opens, end up in opened.txt: URLs go to the
# browser that Wine's browser launcher is told to use, and ".log" files to the same
# launcher. Nothing reaches a real browser.
opened=$artefacts/opened.txt
: >"$opened"
cat >"$artefacts/browser.sh" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$opened"
EOF
chmod +x "$artefacts/browser.sh"
wine reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /d "$artefacts/browser.sh" /f /reg:64 >/dev/null
for view in 32 64; do
  wine reg add 'HKCR\.log' /ve /d VelmoraTestLog /f /reg:$view >/dev/null
  wine reg add 'HKCR\VelmoraTestLog\shell\open\command' /ve \
    /d 'C:\windows\system32\winebrowser.exe "%1"' /f /reg:$view >/dev/null
done
wineserver -w

# A line appears in opened.txt within a few seconds.
expect_opened() {
  local wanted=$1
  for _ in $(seq 100); do
    grep -qxF -- "$wanted" "$opened" && return 0
    sleep 0.1
  done
  fail "not opened: $wanted (opened: $(tr '\n' ' ' <"$opened"))"
}

# The colour of a screen pixel as "r,g,b".
pixel() { convert "$1" -format '%[fx:int(255*u.r+0.5)],%[fx:int(255*u.g+0.5)],%[fx:int(255*u.b+0.5)]' \
  -crop "1x1+$2+$3" +repage info:; }
# near <shot> <x> <y> <r,g,b> <tolerance> <what>
# is_near: the same without the failure.
is_near() {
  local got
  got=$(pixel "$1" "$2" "$3")
  IFS=, read -r r g b <<<"$got"
  IFS=, read -r wr wg wb <<<"$4"
  local t=$5
  ((r >= wr - t && r <= wr + t && g >= wg - t && g <= wg + t && b >= wb - t && b <= wb + t))
}
near() {
  is_near "$@" || fail "$6: pixel ($2,$3) is $(pixel "$1" "$2" "$3"), expected $4 (±$5)"
}

# y (screen) of a Detection's name link, empty when it is hidden or gone.
link_y() {
  local line
  line=$(d find MalwareLinkStatic --title "$1" --parent Pelloquin) || return 0
  read -r _ visible _ top _ <<<"$line"
  [ "$visible" = 1 ] && echo "$top"
}
box_x() {
  local line
  line=$(d find PlusMinusButton --title "$1" --parent Pelloquin) || return 0
  read -r _ visible left _ <<<"$line"
  [ "$visible" = 1 ] && echo "$left"
}
# wait_box_x <id> <x> <what>: the plus/minus box gets there within a few seconds.
wait_box_x() {
  local got=
  for _ in $(seq 50); do
    got=$(box_x "$1")
    [ "$got" = "$2" ] && return 0
    sleep 0.1
  done
  fail "$3: box $1 at x '${got}', expected '$2'"
}
# wait_link_y <id> <y or empty> <what>: the link gets there within a few seconds.
wait_link_y() {
  local got=
  for _ in $(seq 50); do
    got=$(link_y "$1")
    [ "$got" = "$2" ] && return 0
    sleep 0.1
  done
  fail "$3: link $1 at y '${got}', expected '$2'"
}

# --- Start page links, then the scan ----------------------------------------------------------
cd "$drive/users/Public" || exit 1
wine "$program" >"$artefacts/program-stdout.txt" 2>&1 &
d wait StartButton --visible --timeout 30000 >/dev/null || fail "no start page"
d click HelpStatic >/dev/null
expect_opened "http://go.quintaro.com/?p=zephine&v=1.0&t=help&l=en-us&refer=quintaro"
d click LinkStatic >/dev/null
expect_opened "http://go.quintaro.com/?p=zephine&v=1.0&t=home&l=en-us&refer=quintaro"
d click LicenseAgreementLink >/dev/null
expect_opened "http://go.quintaro.com/?p=zephine&v=1.0&t=license&l=en-us&refer=quintaro"

d click StartButton >/dev/null
d wait NextButton1 --visible --timeout 120000 >/dev/null || fail "no results page"
frame=$(d find CustomListView --parent Pelloquin)
read -r _ _ frame_x frame_y frame_w frame_h _ <<<"$frame"
client=$(d find CustomListViewClient --parent Pelloquin)
read -r _ _ client_x client_y client_w client_h _ <<<"$client"
if [ "$frame_w $frame_h" != "720 180" ] || [ $((client_x - frame_x)) != 1 ] ||
  [ $((client_y - frame_y)) != 20 ]; then
  fail "frame '$frame' and client '$client' not where the skin puts them"
fi
sleep 1

# --- Blocks in list order ---------------------------------------------------------------------
wait_link_y 1 "$client_y" "first paint"
# Collapsed, every block is two lines: the links of the first five stand 32 pixels apart,
# their boxes one line lower; the blocks further down have no windows in view.
for id in 1 2 3 4 5; do
  want=$((client_y + (id - 1) * 32))
  [ "$(link_y $id)" = "$want" ] || fail "link $id at y '$(link_y $id)', expected $want"
  [ "$(box_x $id)" = $((client_x + 10)) ] || fail "box $id at x '$(box_x $id)'"
done
[ -z "$(link_y 7)" ] || fail "link 7 shown below the visible lines"
"$screenshot" "$artefacts/results_collapsed.png"
shot=$artefacts/results_collapsed.png
# Gradients: each block from MediumRiskColor1 (255,237,204) at its top towards white, over
# three lines of which the next block covers the third; the header from (248,248,248) on the
# left to (216,216,216) on the right.
for id in 1 2 3 4; do
  top=$((client_y + (id - 1) * 32))
  near "$shot" $((client_x + 300)) "$top" 255,237,204 3 "block $id top"
  # 31 of 48 pixels down: two thirds of the way to white.
  near "$shot" $((client_x + 300)) $((top + 31)) 255,248,237 4 "block $id bottom"
done
near "$shot" $((frame_x + 2)) $((frame_y + 10)) 248,248,248 3 "header left"
near "$shot" $((frame_x + 717)) $((frame_y + 10)) 216,216,216 3 "header right"
near "$shot" $((frame_x + 359)) $((frame_y + 10)) 140,140,140 3 "divider mark"
near "$shot" $((frame_x + 360)) $((frame_y + 10)) 255,255,255 3 "divider light stroke"
# The vertical bar is shown (32 lines, 9 in view), the horizontal one not.
[ "$(pixel "$shot" $((client_x + client_w - 8)) $((client_y + 60)))" != "$(pixel "$shot" $((client_x + 300)) $((client_y + 60)))" ] ||
  fail "no vertical scroll bar"
corner="$((client_x + 8)) $((client_y + client_h - 8))"

# --- The encyclopedia link --------------------------------------------------------------------
d click MalwareLinkStatic --title 1 --parent Pelloquin >/dev/null
expect_opened "http://www.quintaro.com/en/malware/?alpha.spy"
d click MalwareLinkStatic --title 3 --parent Pelloquin >/dev/null
expect_opened "http://www.quintaro.com/en/malware/?charlie.dialer"

# --- Plus and minus ---------------------------------------------------------------------------
# charlie.dialer has three locations: expanded, its block is four lines high.
d click PlusMinusButton --title 3 --parent Pelloquin >/dev/null
wait_link_y 4 $((client_y + 3 * 32 + 32)) "expanded"
sleep 0.5
"$screenshot" "$artefacts/results_expanded.png"
# The expanded block's gradient runs over five lines now: a fifth of the way to white on its
# first location line.
near "$artefacts/results_expanded.png" $((client_x + 300)) $((client_y + 64 + 16)) 255,241,214 3 \
  "expanded block gradient"
# The long location makes the horizontal bar appear over what was a gradient.
# shellcheck disable=SC2086
[ "$(pixel "$artefacts/results_expanded.png" $corner)" != "$(pixel "$shot" $corner)" ] ||
  fail "no horizontal scroll bar for the long location"
# Horizontal scrolling moves the boxes, not the names.
for _ in 1 2 3; do d scroll CustomListViewClient horz 1 --parent Pelloquin >/dev/null; done
wait_box_x 3 $((client_x + 10 - 12)) "three steps right"
line=$(d find MalwareLinkStatic --title 3 --parent Pelloquin)
read -r _ _ left _ <<<"$line"
[ "$left" = $((client_x + 4)) ] || fail "name 3 moved sideways: $line"
"$screenshot" "$artefacts/results_scrolled_right.png"
d scroll CustomListViewClient horz 6 --parent Pelloquin >/dev/null  # SB_LEFT
d click PlusMinusButton --title 3 --parent Pelloquin >/dev/null
wait_link_y 4 $((client_y + 3 * 32)) "collapsed again"

# --- Wheel and scroll bar ---------------------------------------------------------------------
# The main window hands its wheel messages to the list.
d wheel Pelloquin -120 >/dev/null
wait_link_y 2 $((client_y + 32 - 16)) "one notch down"
d wheel CustomListViewClient 60 --parent Pelloquin >/dev/null
sleep 0.3
[ "$(link_y 2)" = $((client_y + 16)) ] || fail "half a notch moved the list"
d wheel CustomListViewClient 60 --parent Pelloquin >/dev/null
wait_link_y 2 $((client_y + 32)) "two half notches up"
d scroll CustomListViewClient vert 1 --parent Pelloquin >/dev/null  # SB_LINEDOWN
wait_link_y 2 $((client_y + 16)) "a line down by the bar"
d scroll CustomListViewClient vert 7 --parent Pelloquin >/dev/null  # SB_BOTTOM
# 32 lines, 9 in view: the first line shown is 22, and papa.clicker's block (lines 30, 31)
# stands at the bottom.
wait_link_y 16 $((client_y + 8 * 16)) "bottom"
[ -z "$(link_y 5)" ] || fail "link 5 still shown at the bottom"
"$screenshot" "$artefacts/results_bottom.png"
d scroll CustomListViewClient vert 6 --parent Pelloquin >/dev/null  # SB_TOP
wait_link_y 1 "$client_y" "top"

# --- The divider ------------------------------------------------------------------------------
# divider_at <x> <what>: the header shows the divider mark there within a few seconds.
divider_at() {
  local shot=$artefacts/divider.png
  for _ in $(seq 20); do
    sleep 0.2
    "$screenshot" "$shot" --rect "$frame_x,$((frame_y + 10)),$frame_w,1"
    is_near "$shot" "$1" 0 140,140,140 3 && is_near "$shot" $(($1 + 1)) 0 255,255,255 3 && return
  done
  near "$shot" "$1" 0 140,140,140 3 "$2 (divider mark)"
  near "$shot" $(($1 + 1)) 0 255,255,255 3 "$2 (light stroke)"
}
d click CustomListView --at 359,10 --to 200,10 --parent Pelloquin >/dev/null
divider_at 200 "dragged to 200"
d click CustomListView --at 201,10 --to 900,10 --parent Pelloquin >/dev/null
divider_at 660 "dropped beyond the right edge"
d click CustomListView --at 660,10 --to -40,10 --parent Pelloquin >/dev/null
divider_at 80 "dropped left of the frame"
# A press outside the zone moves nothing.
d click CustomListView --at 300,10 --to 500,10 --parent Pelloquin >/dev/null
divider_at 80 "pressed beside the divider"
"$screenshot" "$artefacts/results_divider.png"

# --- Save log ---------------------------------------------------------------------------------
documents=$drive/users/Public/Documents
mkdir -p "$documents"
# The save dialog's file type (its combo box 1136) and folder (1137), as shown.
dialog_combo() { d find ComboBox --id "$1" --parent '#32770' | head -1 | cut -d' ' -f7-; }
# save_log <path> [asked]: with "asked" the dialog stays open with its overwrite question.
save_log() {
  d click SaveLogStatic --parent Pelloquin >/dev/null
  d wait Edit --parent '#32770' --visible --timeout 20000 >/dev/null || fail "no save dialog"
  d box --timeout 5000 | head -1 >"$artefacts/dialog-title.txt"
  [ "$(dialog_combo 1136)" = "Log File (*.log)" ] || fail "file type '$(dialog_combo 1136)'"
  # The proposed name: the scan's start as yyMMdd-HHmmss.
  local proposed
  proposed=$(d find Edit --parent '#32770' | head -1 | cut -d' ' -f7-)
  [[ "$proposed" =~ ^scan_[0-9]{6}-[0-9]{6}\.log$ ]] || fail "proposed name '$proposed'"
  d settext Edit "$1" --parent '#32770' >/dev/null || fail "file name not set"
  if [ "${2:-}" = asked ]; then
    d answer 1 --timeout 2000 >/dev/null
  else
    d answer 1 --timeout 20000 >/dev/null || fail "save dialog not confirmed"
  fi
}
save_log 'C:\users\Public\Documents\scan.log'
log=$documents/scan.log
for _ in $(seq 100); do [ -s "$log" ] && break; sleep 0.1; done
if [ ! -s "$log" ]; then
  fail "no log written"
else
  head -c 2 "$log" | od -An -tx1 | grep -q 'ff fe' && fail "the log has a byte-order mark"
  iconv -f UTF-16LE -t UTF-8 "$log" >"$artefacts/scan.log.txt"
  # Every line ends with CR LF, the last one too.
  [ "$(tail -c 4 "$log" | od -An -tx1 | tr -d ' \n')" = 0d000a00 ] || fail "the log does not end with CR LF"
  [ "$(tr -d '\n' <"$artefacts/scan.log.txt" | tr -cd '\r' | wc -c)" = "$(wc -l <"$artefacts/scan.log.txt")" ] ||
    fail "a line of the log without CR"
  expected=$artefacts/expected.log.txt
  {
    echo '^Quintaro Velmora - Version [0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$'
    echo "^Last update:  $last_update_en_us $((10#${last_update:7:2})):${last_update:9:2}:${last_update:11:2}\$"
    echo '^$'
    echo '^Scan settings:$'
    echo '^$'
    echo '^Scan type: Quick Scan$'
    echo '^Objects: Memory, Traces$'
    echo '^Cleaning: Off$'
    echo '^Scan start: [0-9]+/[0-9]+/[0-9]{4} [0-9]{1,2}:[0-9]{2}:[0-9]{2}$'
    echo '^$'
    for name in "${names[@]}"; do
      echo "^C:\\\\windows\\\\velmora-list\\\\$name\\.exe Detected: $name\$"
      if [ "$name" = charlie.dialer ]; then
        echo '^C:\\windows\\velmora-list\\charlie-second\.dll Detected: charlie.dialer$'
        echo "^C:\\\\windows\\\\velmora-list\\\\$long\\\\charlie-third-file-with-a-long-name\\.dll Detected: charlie.dialer\$"
      fi
      if [ "$name" = golf.search ]; then
        echo '^HKEY_CURRENT_USER\\Software\\VelmoraListTest\\Golf Detected: golf.search$'
      fi
    done
    echo '^$'
    echo '^Scanned$'
    echo '^$'
    echo '^Files: [0-9]+$'
    echo '^Traces: 20$'
    echo '^Cookies: 0$'
    echo '^Processes: [1-9][0-9]*$'
    echo '^$'
    echo '^Found$'
    echo '^$'
    echo '^Files: 0$'
    echo '^Traces: 16$'
    echo '^Cookies: 0$'
    echo '^Processes: 0$'
    echo '^$'
    echo '^Scan end: [0-9]+/[0-9]+/[0-9]{4} [0-9]{1,2}:[0-9]{2}:[0-9]{2}$'
    echo '^Scan time: 0?0:0[0-9]:[0-9]{2}$'
  } >"$expected"
  tr -d '\r' <"$artefacts/scan.log.txt" >"$artefacts/scan.log.lf.txt"
  if [ "$(wc -l <"$expected")" != "$(wc -l <"$artefacts/scan.log.lf.txt")" ]; then
    fail "the log has $(wc -l <"$artefacts/scan.log.lf.txt") lines, expected $(wc -l <"$expected")"
  fi
  n=0
  while IFS= read -r pattern <&3 && IFS= read -r got <&4; do
    n=$((n + 1))
    [[ "$got" =~ $pattern ]] || fail "log line $n: '$got' does not match /$pattern/"
  done 3<"$expected" 4<"$artefacts/scan.log.lf.txt"
  # The dialog's title is the log's first line.
  [ "$(cat "$artefacts/dialog-title.txt")" = "$(head -1 "$artefacts/scan.log.lf.txt")" ] ||
    fail "dialog title '$(cat "$artefacts/dialog-title.txt")'"
  # The written file was opened, through the ".log" association.
  for _ in $(seq 100); do grep -q 'Documents/scan.log$' "$opened" && break; sleep 0.1; done
  grep -q 'Documents/scan.log$' "$opened" || fail "the written log was not opened: $(cat "$opened")"
fi

# Saving again under the same name asks first, then replaces the log; no temporary file
# stays beside it.
printf 'stale' >"$log"
save_log 'C:\users\Public\Documents\scan.log' asked
d box --buttons --timeout 10000 >"$artefacts/box0.txt"
grep -q 'replace' "$artefacts/box0.txt" || fail "no overwrite question: $(cat "$artefacts/box0.txt")"
d answer 6 --timeout 10000 >/dev/null || fail "overwrite question not answered"
for _ in $(seq 100); do [ "$(head -c 5 "$log")" != stale ] && break; sleep 0.1; done
iconv -f UTF-16LE -t UTF-8 "$log" | tr -d '\r' | head -1 | grep -q '^Quintaro Velmora - Version ' ||
  fail "the log was not replaced"
leftover=$(find "$documents" -name 'scan.log?*')
[ -z "$leftover" ] || fail "left behind: $leftover"

# A read-only log: the overwrite question, then the message; the old file stays as it was
# and nothing else is left beside it.
printf 'old' >"$documents/locked.log"
chmod a-w "$documents/locked.log"
save_log 'C:\users\Public\Documents\locked.log' asked
d box --buttons --timeout 10000 >"$artefacts/box1.txt"
grep -q 'replace' "$artefacts/box1.txt" || fail "no overwrite question: $(cat "$artefacts/box1.txt")"
d answer 6 --timeout 10000 >/dev/null || fail "overwrite question not answered"
d box --timeout 10000 >"$artefacts/box2.txt" || fail "no message for the read-only target"
grep -q 'could not be saved' "$artefacts/box2.txt" || fail "message: $(cat "$artefacts/box2.txt")"
d answer 1 --timeout 10000 >/dev/null || fail "message not closed"
[ "$(cat "$documents/locked.log")" = old ] || fail "the read-only log changed"
leftover=$(find "$documents" -name 'locked.log?*')
[ -z "$leftover" ] || fail "left behind: $leftover"
grep -q 'locked.log' "$opened" && fail "the unwritten log was opened"

# The exit page's first option: the order page, with the suffix of a scan that found
# something, and the program closes.
d click NextButton1 >/dev/null
d click Radio1 >/dev/null
d click NextButton2 >/dev/null
expect_opened "http://go.quintaro.com/?p=zephine&v=1.0&l=en-us&t=order2_infected&refer=quintaro"
d wait Pelloquin --gone --timeout 20000 >/dev/null || fail "the program stayed open after the order page"

# German chosen on the command line of an English system, with a switch after it (the same
# service as built in): German pages and encyclopedia.
wine "$program" -l=DEU /service=127.0.0.73:47139 >>"$artefacts/program-stdout.txt" 2>&1 &
d wait StartButton --visible --timeout 30000 >/dev/null || fail "no German start page"
d click HelpStatic >/dev/null
expect_opened "http://go.quintaro.com/?p=zephine&v=1.0&t=help&l=de-de&refer=quintaro"
d click StartButton >/dev/null
d wait NextButton1 --visible --timeout 120000 >/dev/null || fail "no German results page"
d click MalwareLinkStatic --title 2 --parent Pelloquin >/dev/null
expect_opened "http://www.quintaro.de/de/malware/?bravo.toolbar"
sleep 0.5
"$screenshot" "$artefacts/results_german.png"
# The save dialog in German, in the user's Documents folder (not the working directory, the
# build tree): a bare file name lands there.
d click SaveLogStatic --parent Pelloquin >/dev/null
d wait Edit --parent '#32770' --visible --timeout 20000 >/dev/null || fail "no German save dialog"
sleep 0.5
"$screenshot" "$artefacts/save_dialog_german.png"
[ "$(dialog_combo 1136)" = "Protokolldatei (*.log)" ] || fail "German file type '$(dialog_combo 1136)'"
[ "$(dialog_combo 1137)" = "Documents" ] || fail "the dialog opened in '$(dialog_combo 1137)'"
d settext Edit 'scan-german.log' --parent '#32770' >/dev/null || fail "German file name not set"
d answer 1 --timeout 20000 >/dev/null || fail "German save dialog not confirmed"
german_log=
for _ in $(seq 100); do
  german_log=$(find "$drive/users" -path '*/Documents/scan-german.log' ! -path '*/Public/*')
  [ -n "$german_log" ] && break
  sleep 0.1
done
[ -n "$german_log" ] || fail "the bare name was not saved in the user's Documents folder"
# Exit option 2: the order page, then the full product's download.
d click NextButton1 >/dev/null
d click Radio2 >/dev/null
d click NextButton2 >/dev/null
expect_opened "http://go.quintaro.com/?p=zephine&v=1.0&l=de-de&t=order3_infected&refer=quintaro"
expect_opened "http://go.quintaro.com/?p=zephine&v=1.0&t=download_lorvex&l=de-de&refer=quintaro"
d wait Pelloquin --gone --timeout 20000 >/dev/null || fail "the German program stayed open"

# Nothing planted: the list shows its header only, without scroll bars or windows, and the
# results page's order link says so.
rm -rf "$list"
wine reg delete 'HKCU\Software\VelmoraListTest' /f /reg:32 >/dev/null
wine "$program" >>"$artefacts/program-stdout.txt" 2>&1 &
d wait StartButton --visible --timeout 30000 >/dev/null || fail "no start page for the clean scan"
d click StartButton >/dev/null
d wait BuyNowButton --visible --timeout 120000 >/dev/null || fail "no order button after a clean scan"
sleep 0.5
"$screenshot" "$artefacts/results_empty.png"
d find MalwareLinkStatic --parent Pelloquin >/dev/null && fail "name links in an empty list"
# The client's right and bottom edges show the list's white, not a scroll bar.
near "$artefacts/results_empty.png" $((client_x + client_w - 8)) $((client_y + 60)) 255,255,255 0 \
  "empty list, right edge"
near "$artefacts/results_empty.png" $((client_x + 8)) $((client_y + client_h - 8)) 255,255,255 0 \
  "empty list, bottom edge"
d click BuyNowButton >/dev/null
expect_opened "http://go.quintaro.com/?p=zephine&v=1.0&l=en-us&t=order_clean&refer=quintaro"
d close Pelloquin >/dev/null
if [ "$failures" -ne 0 ]; then
  echo "results list: $failures failures (artefacts in $artefacts)" >&2
  exit 1
fi
echo "results list: all checks passed"
