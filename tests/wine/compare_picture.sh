#!/usr/bin/env bash
# Checks that a screenshot shows a picture at a place: the screenshot's rectangle at X,Y
# with the picture's size (or W,H of its top-left corner) against the decoded picture, a
# pixel counting as equal within 2 % per channel (decoders differ in a few rounding steps).
# Prints the number of differing pixels; exit 0 when it is at most the tolerance (default
# 10), 1 otherwise, 2 on bad arguments or unreadable files. A picture one pixel off, or not
# drawn, differs in thousands of pixels.
#
#   compare_picture.sh <screenshot.png> <picture.jpg> <X,Y> [--size W,H] [--tolerance N]
#                      [--keep <dir>]
#
# --keep writes the two rectangles compared (<name>.shown.png, <name>.expected.png) there.
set -euo pipefail
usage() {
  echo "usage: compare_picture.sh <screenshot.png> <picture.jpg> <X,Y> [--size W,H] [--tolerance N] [--keep <dir>]" >&2
  exit 2
}
[ $# -ge 3 ] || usage
screenshot=$1
picture=$2
IFS=, read -r x y <<<"$3"
shift 3
size=
tolerance=10
keep=
while [ $# -gt 0 ]; do
  case "$1" in
    --size) size=${2:-}; shift 2 || usage ;;
    --tolerance) tolerance=${2:-}; shift 2 || usage ;;
    --keep) keep=${2:-}; shift 2 || usage ;;
    *) usage ;;
  esac
done
[[ "$x" =~ ^[0-9]+$ && "$y" =~ ^[0-9]+$ && "$tolerance" =~ ^[0-9]+$ ]] || usage
if [ -n "$size" ]; then
  IFS=, read -r width height <<<"$size"
  [[ "$width" =~ ^[0-9]+$ && "$height" =~ ^[0-9]+$ ]] || usage
else
  dimensions=$(identify -format '%w %h' "$picture") || exit 2
  read -r width height <<<"$dimensions"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert "$screenshot" -crop "${width}x${height}+${x}+${y}" +repage "png:$work/shown.png" || exit 2
convert "$picture" -crop "${width}x${height}+0+0" +repage "png:$work/expected.png" || exit 2
shown_size=$(identify -format '%wx%h' "$work/shown.png")
if [ "$shown_size" != "${width}x${height}" ]; then
  echo "compare_picture.sh: the screenshot holds only $shown_size at $x,$y" >&2
  exit 1
fi
if [ -n "$keep" ]; then
  mkdir -p "$keep"
  name=$(basename "${picture%.*}")
  cp "$work/shown.png" "$keep/$name.shown.png"
  cp "$work/expected.png" "$keep/$name.expected.png"
fi
# compare exits 1 when the pictures differ; the count is what matters.
differing=$(compare -metric AE -fuzz 2% "$work/shown.png" "$work/expected.png" null: 2>&1 || true)
echo "$differing"
[[ "$differing" =~ ^[0-9]+$ ]] || exit 2
[ "$differing" -le "$tolerance" ]
