#!/usr/bin/env bash
# Where the window goes on this test's screen, where a drag leaves it, and that closing it
# ends the program with 0.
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
screen=${out// /x}
"$screenshot" "$artefacts/position_$screen.png"

# Dragged by the background (the system's move loop, so real input): where the drag ends, the
# close and minimise glyphs stay on the screen; a drop that keeps them on it stays as it is.
# drag_to <from X,Y> <to X,Y> <left> <top> [screenshot]: client points of the window as it
# stands before the drag, and where it must end up.
drag_to() {
  ok "" drag Pelloquin --at "$1" --to "$2"
  local deadline=$((SECONDS + 10))
  while window_origin && [ "$left,$top" != "$3,$4" ] && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
  [ "$left,$top" = "$3,$4" ] || fail "dragged from $1 to $2: window at $left,$top, expected $3,$4"
  [ -z "${5:-}" ] || "$screenshot" "$artefacts/$5"
}
case "$screen" in
  1024x768)
    # Up against the top edge with the pointer 60 pixels into the window: the window would
    # end 60 pixels above the screen, its glyphs (from y 1) with it.
    drag_to 400,60 400,-100 112 -1 dragged_up_$screen.png
    drag_to 400,60 300,260 12 199
    # The pointer stops at the right edge: the window would end at 923, the close glyph
    # beyond the screen.
    drag_to 100,60 1100,60 231 199 dragged_right_$screen.png
    ;;
  640x480)
    # Placed centred, the glyphs lie off this screen; the first drag brings them back.
    drag_to 400,100 410,100 -153 -1 dragged_$screen.png
    ;;
  *) fail "no drag expectations for a screen of $screen" ;;
esac
ok "" close Pelloquin
ok "" wait Pelloquin --gone --timeout 20000
wait "$pid"
code=$?
[ "$code" -eq 0 ] || fail "exit code $code"
finish "window position"
