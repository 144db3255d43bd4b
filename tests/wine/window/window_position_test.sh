#!/usr/bin/env bash
# Where the window goes on this test's screen, and that closing it ends the program with 0.
#
#   window_position_test.sh <window_driver.exe> <velmora.exe> <left> <top> <artefacts>
set -uo pipefail
driver=$1
program=$2
want_left=$3
want_top=$4
artefacts=$5
skin=
mkdir -p "$artefacts"
source "$(dirname "$0")/window_test_lib.sh"

wine "$program" &
pid=$!
ok "^[0-9a-f]+ 1 " wait Pelloquin --visible --timeout 30000
window_origin
run find Pelloquin
read -r _ _ _ _ width height _ <<<"$out"
[ "$left,$top" = "$want_left,$want_top" ] || fail "window at $left,$top, expected $want_left,$want_top"
[ "$width x $height" = "800 x 575" ] || fail "window of $width x $height"
run screen
"$screenshot" "$artefacts/position_${out// /x}.png"
ok "" close Pelloquin
ok "" wait Pelloquin --gone --timeout 20000
wait "$pid"
code=$?
[ "$code" -eq 0 ] || fail "exit code $code"
finish "window position"
