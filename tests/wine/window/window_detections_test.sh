#!/usr/bin/env bash
# The results page of a scan with trace detections: the clean button instead of the product
# page, the warning panel, the info panel, kept after a visit to the exit page; the
# screenshot stays under <artefacts>.
#
#   window_detections_test.sh <window_driver.exe> <velmora_trace_scan.exe> <skin folder>
#                             <artefacts>
set -uo pipefail
driver=$1
program=$2
skin=$3
artefacts=$4
mkdir -p "$artefacts"
source "$(dirname "$0")/window_test_lib.sh"

# Traces of the test database: a file and two registry keys.
mkdir -p "$WINEPREFIX/drive_c/windows/velmora-test"
echo present >"$WINEPREFIX/drive_c/windows/velmora-test/present.exe"
wine reg add 'HKLM\SOFTWARE\VelmoraTest\Only32' /f /reg:32 >/dev/null
wine reg add 'HKCU\Software\VelmoraTest' /f /reg:32 >/dev/null
wineserver -w

wine "$program" &
pid=$!
ok "^[0-9a-f]+ 1 " wait Pelloquin --visible --timeout 30000
window_origin
to_results
visible CleanInfectionsButton
visible RedWarningPanel
visible InfoWindow
absent BuyNowButton
sleep 0.3
"$screenshot" "$artefacts/results_detections.png"
shows "$artefacts/results_detections.png" warning_panel WarningImage --size 100,52
shows "$artefacts/results_detections.png" button CleanInfectionsButton --size 20,29
shows "$artefacts/results_detections.png" info_panel InfoBox --size 30,80

# To the exit page and back: the warning and the clean button come back with the page.
ok "" click NextButton1 --parent Pelloquin
visible PreviousButton
hidden RedWarningPanel
hidden CleanInfectionsButton
ok "" click PreviousButton --parent Pelloquin
visible RedWarningPanel
visible CleanInfectionsButton
absent BuyNowButton

ok "" close Pelloquin
ok "" wait Pelloquin --gone --timeout 20000
wait "$pid"
code=$?
[ "$code" -eq 0 ] || fail "exit code $code"
finish "window detections"
