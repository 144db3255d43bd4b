#!/usr/bin/env bash
# A test display of another size (VELMORA_SCREEN): Wine's screen and the screenshot have it.
#   screen_size_test.sh <window_driver.exe> <width> <height> <artefacts>
set -uo pipefail
driver=$1
width=$2
height=$3
artefacts=$4
mkdir -p "$artefacts"
seen=$(wine "$driver" screen)
if [ "$seen" != "$width $height" ]; then
  echo "FAIL: Wine's screen is $seen, expected $width $height" >&2
  exit 1
fi
"$(dirname "$0")/../screenshot.sh" "$artefacts/screen_${width}x${height}.png" || exit 1
shot=$(identify -format '%wx%h' "$artefacts/screen_${width}x${height}.png")
if [ "$shot" != "${width}x${height}" ]; then
  echo "FAIL: the screenshot is $shot" >&2
  exit 1
fi
echo "screen ${width}x${height}: Wine and the screenshot agree"
