#!/usr/bin/env bash
# A skin picture that does not decode (the help icon of this build is not a JPEG): the
# "OleLoadPicture() failed!" box, captioned with the window title, then start-up goes on and
# the window works without that picture.
#
#   window_damaged_image_test.sh <window_driver.exe> <velmora_damaged_image.exe> <artefacts>
set -uo pipefail
driver=$1
program=$2
artefacts=$3
skin=
mkdir -p "$artefacts"
source "$(dirname "$0")/window_test_lib.sh"

wine "$program" &
pid=$!
ok "^Quintaro Velmora"$'\n'"(.*"$'\n'")?OleLoadPicture\(\) failed!" box --timeout 30000
ok "" answer 1 --timeout 10000
ok "^[0-9a-f]+ 1 " wait Pelloquin --visible --timeout 30000
# Only that one picture failed.
run box --timeout 1000
[ "$rc" -ne 0 ] || fail "a second error box"
visible HelpButton
visible StartButton
"$screenshot" "$artefacts/damaged_image.png"
to_results
ok "" close Pelloquin
ok "" wait Pelloquin --gone --timeout 20000
wait "$pid"
code=$?
[ "$code" -eq 0 ] || fail "exit code $code"
finish "damaged picture"
