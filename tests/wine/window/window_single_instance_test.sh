#!/usr/bin/env bash
# One window and one scan at a time, with real processes of the program in one prefix:
# - an unattended scan refuses (exit code 2, and says why) while another one runs, and the
#   window's Start says so in a message box and starts nothing;
# - a second start of the windowed program opens no window: the running one comes back from
#   the taskbar, and the second copy ends with exit code 0;
# - an unattended scan refuses while the window scans, and runs once the results page shows.
#
#   window_single_instance_test.sh <window_driver.exe> <velmora.exe> <quick service> <slow
#                                  service> <slow service for the window> <slow records>
#                                  <window's slow records> <artefacts>
#
# The services are test peers: the quick one answers at once; the slow ones hold their lookup
# answer back for a while, so the scan that asks them is surely still running when the next
# copy starts. Their record folders show when the lookup has arrived.
set -uo pipefail
driver=$1
program=$2
quick=$3
slow=$4
slow_window=$5
slow_records=$6
window_records=$7
artefacts=$8
skin=
mkdir -p "$artefacts"
source "$(dirname "$0")/window_test_lib.sh"

# Waits until the peer whose records these are has received a lookup upload.
lookup_arrived() {
  local deadline=$((SECONDS + 120))
  until grep -q 'lookup request' "$1/peer.log" 2>/dev/null; do
    [ $SECONDS -lt $deadline ] || { fail "no lookup reached $1"; return 1; }
    sleep 0.2
  done
}
# unattended <name> <switches...>: runs a scan to its end; sets code, output in <name>.txt.
unattended() {
  local name=$1
  shift
  wine "$program" "$@" 2>&1 | tr -d '\r' >"$artefacts/$name.txt"
  code=${PIPESTATUS[0]}
}
refused() {  # <name> <what>
  [ "$code" -eq 2 ] || fail "$2: exit code $code, expected 2 ($(cat "$artefacts/$1.txt"))"
  grep -q '^error: another copy of the scanner is scanning or cleaning now' "$artefacts/$1.txt" ||
    fail "$2: no reason given: $(cat "$artefacts/$1.txt")"
  grep -q '^phase:' "$artefacts/$1.txt" && fail "$2: scanned all the same"
}

# --- An unattended scan is running ---------------------------------------------------------
wine "$program" /scan "/service=$slow" >"$artefacts/first.txt" 2>&1 &
first=$!
lookup_arrived "$slow_records"
unattended second /scan "/service=$quick"
refused second "a second unattended scan"

# The window opens (its start-up asks nobody), but Start scans nothing and says why.
wine "$program" "/service=$slow_window" &
window_pid=$!
ok "^[0-9a-f]+ 1 " wait StartButton --parent Pelloquin --visible --timeout 30000
ok "" click StartButton --parent Pelloquin
run box --timeout 10000
box=$out
[[ "$box" == *"Another copy of the scanner is scanning or cleaning this PC right now."* ]] ||
  fail "no message for Start: $box"
sleep 1
"$screenshot" "$artefacts/busy_message.png"
ok "" answer 1 --timeout 10000
visible StartButton
hidden IndicatorBar

wait "$first"
code=$?
[ "$code" -eq 0 ] || fail "the first unattended scan ended with $code: $(cat "$artefacts/first.txt")"

# --- A second start of the window ------------------------------------------------------------
window_origin
home="$left,$top"
ok "" click MinimizeButton --parent Pelloquin
sleep 1
window_origin
[ "$left,$top" != "$home" ] || fail "the window was not minimised"
wine "$program" "/service=$quick" >"$artefacts/second-window.txt" 2>&1 &
second_window=$!
deadline=$((SECONDS + 30))
while kill -0 "$second_window" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
if kill -0 "$second_window" 2>/dev/null; then
  fail "the second copy of the window did not end"
  kill "$second_window"
else
  wait "$second_window"
  code=$?
  [ "$code" -eq 0 ] || fail "the second copy of the window ended with $code"
fi
run find Pelloquin
[ "$(grep -c . <<<"$out")" -eq 1 ] || fail "not exactly one window: $out"
sleep 0.5
window_origin
[ "$left,$top" = "$home" ] || fail "the window was not brought back: at $left,$top"
"$screenshot" "$artefacts/brought_back.png"

# --- The window scans ----------------------------------------------------------------------
ok "" click StartButton --parent Pelloquin
visible IndicatorBar
lookup_arrived "$window_records"
unattended third /scan "/service=$quick"
refused third "an unattended scan while the window scans"
visible NextButton1 120000
unattended fourth /scan "/service=$quick"
[ "$code" -eq 0 ] || fail "the scan after the window's: exit code $code ($(cat "$artefacts/fourth.txt"))"

ok "" close Pelloquin
ok "" wait Pelloquin --gone --timeout 20000
wait "$window_pid"
code=$?
[ "$code" -eq 0 ] || fail "the window ended with $code"
finish "single instance"
