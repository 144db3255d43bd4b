#!/usr/bin/env bash
# Saves what the test's X display shows as a PNG: the whole screen, or with --rect the
# rectangle at left L, top T, W wide and H high (screen pixels, as `window_driver find`
# prints a window's rectangle).
#
#   screenshot.sh <out.png> [--rect L,T,W,H]
#
# DISPLAY is the test's own Xvfb (run_in_prefix.sh --display sets it).
#
# The display has no window manager, and Wine does not restack its X windows when a dialog
# opens over the main window: on the root window the main window then lies over the dialog,
# with a black hole where the dialog should be. With VELMORA_WINDOW_DRIVER set (the window
# driver, as window_test_lib.sh exports it), the visible top-level windows are laid onto the
# picture again from the bottom up in Wine's own Z order, each from its X window's contents.
set -euo pipefail
usage() {
  echo "usage: screenshot.sh <out.png> [--rect L,T,W,H]" >&2
  exit 2
}
[ $# -ge 1 ] || usage
out=$1
shift
crop=()
if [ $# -gt 0 ]; then
  [ $# -eq 2 ] && [ "$1" = "--rect" ] || usage
  IFS=, read -r left top width height <<<"$2"
  for n in "$left" "$top" "$width" "$height"; do
    [[ "$n" =~ ^[0-9]+$ ]] || usage
  done
  crop=(-crop "${width}x${height}+${left}+${top}" +repage)
fi
if [ -z "${DISPLAY:-}" ]; then
  echo "screenshot.sh: no DISPLAY" >&2
  exit 1
fi
mkdir -p "$(dirname "$out")"
if [ -z "${VELMORA_WINDOW_DRIVER:-}" ]; then
  xwd -root -silent -display "$DISPLAY" | convert xwd:- "${crop[@]}" "png:$out"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
xwd -root -silent -display "$DISPLAY" | convert xwd:- "png:$work/screen.png"
# X windows of the root by their place: "left top width height id".
xwininfo -display "$DISPLAY" -root -children | awk '/^ +0x/{print $1}' | while read -r id; do
  xwininfo -display "$DISPLAY" -id "$id" | awk -v id="$id" '
    /Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
    /Width:/ {w = $NF} /Height:/ {h = $NF} /Map State: IsViewable/ {v = 1}
    END {if (v) print x, y, w, h, id}'
done >"$work/x_windows.txt"
# Wine's top-level windows, topmost first; laid on from the bottom one up.
wine "$VELMORA_WINDOW_DRIVER" tree --visible 2>/dev/null | tr -d '\r' | grep -v '^ ' |
  tac >"$work/wine_windows.txt" || true
while read -r _ _ _ left top width height _; do
  id=$(awk -v x="$left" -v y="$top" -v w="$width" -v h="$height" \
    '$1 == x && $2 == y && $3 == w && $4 == h {print $5; exit}' "$work/x_windows.txt")
  [ -n "$id" ] || continue
  xwd -silent -display "$DISPLAY" -id "$id" | convert xwd:- "png:$work/window.png" || continue
  convert "$work/screen.png" "$work/window.png" -geometry "+$left+$top" -composite \
    "png:$work/screen.png"
done <"$work/wine_windows.txt"
convert "$work/screen.png" "${crop[@]}" "png:$out"
