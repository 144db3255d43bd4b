#!/usr/bin/env bash
# Saves what the test's X display shows as a PNG: the whole screen, or with --rect the
# rectangle at left L, top T, W wide and H high (screen pixels, as `window_driver find`
# prints a window's rectangle).
#
#   screenshot.sh <out.png> [--rect L,T,W,H]
#
# DISPLAY is the test's own Xvfb (run_in_prefix.sh --display sets it).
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
xwd -root -silent -display "$DISPLAY" | convert xwd:- "${crop[@]}" "png:$out"
