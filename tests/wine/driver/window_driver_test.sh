#!/usr/bin/env bash
# The window driver against driver_test_window: finding by class, title, text, parent and id;
# waiting for states and timing out; the posted mouse and key messages; a message box read
# and answered; text set; the tree; the GDI counts; the screenshot helper; and, through the
# same screenshot, that Wine decodes the built skin pictures and paints the main one exactly.
# Screenshots stay in the artefact folder.
#
#   window_driver_test.sh <window_driver.exe> <driver_test_window.exe> <main.jpg> <artefacts>
set -uo pipefail
driver=$1
program=$2
main_jpeg=$3
artefacts=$4
screenshot=$(dirname "$0")/../screenshot.sh
compare=$(dirname "$0")/../compare_picture.sh
mkdir -p "$artefacts"
failures=0
out=
rc=0

run() {
  out=$(wine "$driver" "$@" 2>"$artefacts/stderr.txt")
  rc=$?
}
fail() {
  echo "FAIL: $*" >&2
  echo "  output: $out" >&2
  echo "  stderr: $(cat "$artefacts/stderr.txt")" >&2
  failures=$((failures + 1))
}
# ok <regex> <driver arguments...>: exit 0 and the output matches.
ok() {
  local regex=$1
  shift
  run "$@"
  if [ "$rc" -ne 0 ] || ! [[ "$out" =~ $regex ]]; then fail "$* (rc $rc), expected /$regex/"; fi
}
# fails <exit code> <driver arguments...>
fails() {
  local want=$1
  shift
  run "$@"
  if [ "$rc" -ne "$want" ]; then fail "$* ended with $rc, expected $want"; fi
}

wine "$program" &
program_pid=$!
h='[0-9a-f]{8}'

# Finding.
ok '^1024 768$' screen
ok "^$h 1 100 80 800 575 Driver test\$" wait DriverTestMain --visible
ok ' decoded 16 of 16$' find DriverTestImages
ok "^$h 1 140 280 120 40 idle
$h 1 600 700 50 20 other\$" find drivertestbutton
ok "^$h 1 600 700 50 20 other\$" find DriverTestButton --parent DriverTestOther
ok "^$h 1 140 280 120 40 idle\$" find '*' --parent DriverTestMain --title idle
ok "^$h 1 140 280 120 40 idle\$" find DriverTestButton --text-contains dl
ok "^$h 0 305 285 50 20 inner\$" find DriverTestInner
ok "^$h 1 140 340 200 24 \$" find Edit --id 101
fails 1 find Edit --id 102
fails 1 find NoSuchClass
[ -z "$out" ] || fail "find printed for no match: $out"
fails 2 find
fails 2 frobnicate
fails 2 wait DriverTestMain --visible --hidden

# Waiting.
ok "^$h 0 300 280 100 40 hidden one\$" wait DriverTestHidden --hidden
fails 1 wait DriverTestHidden --visible --timeout 300
fails 1 wait DriverTestMain --gone --timeout 300

# Mouse and keys; each posted message leaves its trace in the button's text.
ok "^$h 1 140 280" click DriverTestButton --parent DriverTestMain --at 7,9
ok ' left 1 at 7,9$' wait DriverTestButton --parent DriverTestMain --text-contains left --timeout 3000
ok "^$h 1 305 285 50 20 inner\$" wait DriverTestInner --visible --timeout 3000
ok "^$h 1 140 280" click DriverTestButton --parent DriverTestMain
ok ' left 2 at 60,20$' wait DriverTestButton --text-contains 'left 2' --timeout 3000
ok "^$h 0 300 280" wait DriverTestHidden --hidden --timeout 3000
fails 1 click DriverTestHidden --timeout 300
ok "^$h 0 300 280" click DriverTestHidden --any
ok '' rclick DriverTestButton --parent DriverTestMain
ok ' right at 60,20$' wait DriverTestButton --text-contains right --timeout 3000
ok '' dblclick DriverTestButton --parent DriverTestMain
ok ' double at 60,20$' wait DriverTestButton --text-contains double --timeout 3000
ok '' wheel DriverTestButton -240 --parent DriverTestMain --at 10,12
ok ' wheel -240 at 150,292$' wait DriverTestButton --text-contains wheel --timeout 3000
ok '' key DriverTestButton 0x41 --parent DriverTestMain
ok ' key 65 char 97$' wait DriverTestButton --text-contains key --timeout 3000

# Text, escaped and in UTF-8.
ok ' C:\\\\x\\\\a b.txt$' settext Edit 'C:\x\a b.txt' --id 101
ok ' Grüße$' settext Edit 'Grüße'
ok ' Grüße$' find Edit

# A message box: read, a button it lacks refused, then answered.
ok '' click DriverTestAsk
ok '^Driver question
First line\\r\\nSecond line
button 6 &Yes
button 7 &No$' box --buttons
ok '^Driver question
First line\\r\\nSecond line$' box --title 'Driver question'
fails 1 answer 1 --timeout 1000
# Boxes chosen by a button they have: none has OK, the question has Yes.
fails 1 box --button 1 --timeout 1000
ok '^Driver question' box --button 6
ok "^$h 1 " find '#32770' --title 'Driver question'
ok '' answer 6
ok ' answer 6$' wait DriverTestResult --text-contains answer --timeout 3000
ok '' wait '#32770' --gone --timeout 3000
ok '' click DriverTestAsk
ok '' answer 7
ok ' answer 7$' wait DriverTestResult --text-contains 'answer 7' --timeout 3000

# The save dialog: its file-name box is the one Edit inside it (in a combo box).
ok '' click DriverTestSave
ok '^Save As
.*button 1 &Save' box --buttons
ok ' C:\\\\users\\\\saved.log$' settext Edit 'C:\users\saved.log' --parent '#32770'
ok '' answer 1
ok ' saved C:\\\\users\\\\saved.log$' wait DriverTestResult --text-contains saved --timeout 3000

# The tree: indented by depth.
ok "
  DriverTestHidden $h 0 300 280 100 40 hidden one
    DriverTestInner $h 0 305 285 50 20 inner
" tree --visible

# GDI counts: Wine does not report them (exit 3); where they are reported, 25 more brushes
# must show.
run gdi --window DriverTestMain
if [ "$rc" -eq 3 ]; then
  [ "$out" = "gdi 0 user 0" ] || fail "gdi, not reported: $out"
elif [ "$rc" -eq 0 ] && [[ "$out" =~ ^gdi\ ([0-9]+)\ user\ [0-9]+$ ]]; then
  before=${BASH_REMATCH[1]}
  ok '' click DriverTestGdi
  ok 'brushes 25' wait DriverTestGdi --text-contains 25 --timeout 3000
  run gdi --window DriverTestMain
  [[ "$out" =~ ^gdi\ ([0-9]+) ]] && [ "${BASH_REMATCH[1]}" -ge $((before + 25)) ] ||
    fail "gdi after 25 brushes: $out, before $before"
else
  fail "gdi ended with $rc"
fi
fails 1 gdi 999999
fails 2 gdi

# Screenshots: the screen, the header band of the main window compared with the decoded
# JPEG (a picture drawn off by one pixel differs in thousands of pixels), and the colour of
# the button the program paints.
if ! "$screenshot" "$artefacts/screen.png"; then
  fail "screenshot of the screen"
elif [ "$(identify -format '%wx%h' "$artefacts/screen.png")" != 1024x768 ]; then
  fail "screen.png is $(identify -format '%wx%h' "$artefacts/screen.png")"
fi
run find DriverTestMain
read -r _ _ left top _ _ _ <<<"$out"
# The band: nothing of the test window covers the top 100 rows of its picture.
differing=$("$compare" "$artefacts/screen.png" "$main_jpeg" "$left,$top" --size 800,100 \
  --keep "$artefacts") || fail "the painted band differs from main.jpg in $differing pixels"
"$screenshot" "$artefacts/band.png" --rect "$left,$top,800,100" || fail "screenshot of the band"
differing=$("$compare" "$artefacts/band.png" "$main_jpeg" 0,0 --size 800,100) ||
  fail "the screenshot of the band's rectangle differs from main.jpg in $differing pixels"
# One pixel off is caught.
differing=$("$compare" "$artefacts/screen.png" "$main_jpeg" "$((left + 1)),$top" --size 800,100) &&
  fail "the band one pixel to the right matched ($differing differing pixels)"
"$screenshot" "$artefacts/button.png" --rect 150,290,20,20 || fail "screenshot of the button"
colour=$(convert "$artefacts/button.png" -format '%[pixel:p{10,10}]' info:)
[ "$colour" = "srgb(240,180,40)" ] || fail "button colour $colour"
"$screenshot" "$artefacts/bad.png" --rect 1,2,3 2>/dev/null && fail "screenshot took a bad --rect"

# A drag with real input moves the window by its background (last: every position above
# is the window's first one); posted messages do not reach the system's move loop.
ok '' click DriverTestMain --at 20,20 --to 70,50
sleep 0.5
ok "^$h 1 100 80 " find DriverTestMain
ok "^$h 1 100 80 " drag DriverTestMain --at 20,20 --to 70,50
for _ in $(seq 50); do
  run find DriverTestMain
  [[ "$out" =~ ^$h\ 1\ 150\ 110\  ]] && break
  sleep 0.1
done
ok "^$h 1 150 110 800 575 Driver test\$" find DriverTestMain
fails 2 drag DriverTestMain --at 20,20

# Closing ends the program with exit code 0.
ok "^$h 1 150 110 800 575 Driver test\$" close DriverTestMain
ok '' wait DriverTestMain --gone --timeout 5000
wait "$program_pid"
program_rc=$?
[ "$program_rc" -eq 0 ] || fail "the test window ended with $program_rc"

if [ "$failures" -gt 0 ]; then
  echo "window_driver: $failures failures" >&2
  exit 1
fi
echo "window_driver: all cases passed"
