#!/usr/bin/env bash
# The pages with the real program through the window driver: the licence box and Start, the
# scan page moving, the results page of a clean scan, the exit page and back (the choice
# stays, the page is built once), every exit action observed for real (the links through a
# browser script registered in the prefix, the rescan task read back through the scheduler,
# the exit code), the links of the start page, and each picture at its configured box in the
# screenshots kept under <artefacts>.
#
#   window_flow_test.sh <window_driver.exe> <velmora.exe> <velmora_synthetic.exe>
#                       <velmora_wine_tests.exe> <skin picture folder> <artefacts>
set -uo pipefail
driver=$1
program=$2
synthetic=$3
wine_tests=$4
skin=$5
artefacts=$6
mkdir -p "$artefacts"
source "$(dirname "$0")/window_test_lib.sh"

record_links
wineserver -w

pid=
start_program() {
  wine "$1" &
  pid=$!
  ok "^[0-9a-f]+ 1 " wait Pelloquin --visible --timeout 30000
  window_origin
}
# The program has ended by itself with this exit code.
ended_with() {
  ok "" wait Pelloquin --gone --timeout 20000
  wait "$pid"
  local code=$?
  [ "$code" -eq "$1" ] || fail "exit code $code, expected $1"
}
# A link was opened whose address ends with this text (the browser may run a moment later).
opened() {
  local deadline=$((SECONDS + 15))
  until grep -q -- "$1\$" "$links"; do
    [ $SECONDS -lt $deadline ] || { out=$(cat "$links"); fail "no link ending with $1"; return; }
    sleep 0.2
  done
}
to_exit_page() {
  to_results
  ok "" click NextButton1 --parent Pelloquin
  visible NextButton2
}

# --- Start page, scan page, results, exit page and back; exit option 4. -------------------
start_program "$synthetic"
[ "$left,$top" = "112,96" ] || fail "window at $left,$top on 1024 x 768, expected 112,96"
for control in StartButton LicenseAgreementCheckBox LicenseAgreementLink TopLeftPanelStatic \
  TopMiddlePanelStatic TopRightPanelStatic ScannedFileNameStatic CustomListView HelpButton \
  HelpStatic LinkStatic BottomLeftStatic CloseButton MinimizeButton; do
  visible "$control"
done
hidden IndicatorBar
hidden ScanningStatic
absent NextButton1
sleep 0.5
"$screenshot" "$artefacts/start.png"
"$compare" "$artefacts/start.png" "$skin/main.jpg" "$left,$top" --size 620,70 \
  >"$artefacts/compare.txt" 2>&1 || { out=$(cat "$artefacts/compare.txt"); fail "main picture"; }
shows "$artefacts/start.png" help HelpButton
shows "$artefacts/start.png" checked_checkbox LicenseAgreementCheckBox
shows "$artefacts/start.png" button StartButton --size 20,29
shows "$artefacts/start.png" panel ProcessesScanned --size 30,24
shows "$artefacts/start.png" panel MalwareTracesScanned --size 30,24
shows "$artefacts/start.png" panel ObjectsDetected --size 30,24

# The wheel over the window goes to the list, and comes back to nobody.
ok "" wheel Pelloquin -120
ok "" wheel CustomListViewClient 120 --parent Pelloquin
ok "^[0-9a-f]+ 1 " wait Pelloquin --visible --timeout 5000

# The start page's links.
ok "" click HelpStatic --parent Pelloquin
opened "t=help&l=en-us&refer=quintaro"
ok "" click LinkStatic --parent Pelloquin
opened "t=home&l=en-us&refer=quintaro"
ok "" click LicenseAgreementLink --parent Pelloquin
opened "t=license&l=en-us&refer=quintaro"

# Unticked, the box hides Start, and Start does nothing even when a release reaches it.
ok "" click LicenseAgreementCheckBox --parent Pelloquin
hidden StartButton
sleep 0.3
"$screenshot" "$artefacts/start_unticked.png"
shows "$artefacts/start_unticked.png" unchecked_checkbox LicenseAgreementCheckBox
ok "" click StartButton --parent Pelloquin --any
sleep 1
hidden IndicatorBar
ok "" click LicenseAgreementCheckBox --parent Pelloquin
visible StartButton

# The scan page: the start controls go, the indicator and the scanning texts come and move.
ok "" click StartButton --parent Pelloquin
visible IndicatorBar
visible ScanningStatic
hidden StartButton
hidden LicenseAgreementCheckBox
hidden LicenseAgreementLink
"$screenshot" "$artefacts/scanning.png"
sleep 0.7
"$screenshot" "$artefacts/scanning_later.png"
band="720x60+$((left + 40))+$((top + 169))"
moved=$(compare -metric AE <(convert "$artefacts/scanning.png" -crop "$band" png:-) \
  <(convert "$artefacts/scanning_later.png" -crop "$band" png:-) null: 2>&1 || true)
[ "${moved%% *}" != "0" ] || fail "the counters and the item did not move during the scan"
# The indicator: the full picture from its left edge, the empty one at its right end.
shows "$artefacts/scanning_later.png" indicator_full IndicatorImage --size 3,20
convert "$skin/indicator_empty.jpg" -crop 20x20+700+0 +repage "$artefacts/indicator_empty_end.png"
"$compare" "$artefacts/scanning_later.png" "$artefacts/indicator_empty_end.png" \
  "$((left + $(cfg IndicatorImageX) + 700)),$((top + $(cfg IndicatorImageY)))" \
  >"$artefacts/compare.txt" 2>&1 || { out=$(cat "$artefacts/compare.txt"); fail "empty indicator"; }

# The results page of a clean scan.
visible NextButton1 180000
for control in InfoWindow SaveLogStatic BuyNowButton ScanningStatic ScannedFileNameStatic \
  TopLeftPanelStatic CustomListView; do
  visible "$control"
done
hidden IndicatorBar
absent CleanInfectionsButton
absent RedWarningPanel
run find ScannedFileNameStatic --parent Pelloquin
read -r _ _ _ _ width _ <<<"$out"
[ "$width" = "$(($(cfg ScannedFileNameStaticWidth) - $(cfg SaveLogButtonWidth)))" ] ||
  fail "the item text is $width wide on the results page"
sleep 0.3
"$screenshot" "$artefacts/results_clean.png"
shows "$artefacts/results_clean.png" info_panel InfoBox --size 30,80
shows "$artefacts/results_clean.png" red_button BuyNowButton --size 20,29
shows "$artefacts/results_clean.png" button NextButton1 --size 20,29

# The exit page: the results controls go, the options come, the shipped choice is option 2.
ok "" click NextButton1 --parent Pelloquin
visible PreviousButton
for control in Radio1 Radio2 Radio3 Radio4 Radio1Static Radio4Static Radio1DetailsStatic \
  Radio4DetailsStatic NextButton2; do
  visible "$control"
done
for control in NextButton1 InfoWindow SaveLogStatic BuyNowButton CustomListView \
  TopLeftPanelStatic ScannedFileNameStatic ScanningStatic; do
  hidden "$control"
done
sleep 0.3
"$screenshot" "$artefacts/exit.png"
shows "$artefacts/exit.png" selected_radio Radio2
shows "$artefacts/exit.png" unselected_radio Radio1
shows "$artefacts/exit.png" button PreviousButton --size 20,29
shows "$artefacts/exit.png" button NextButton2 --size 20,29

# Option 3, back, and again: the choice stays and nothing is built twice.
ok "" click Radio3 --parent Pelloquin
ok "" click PreviousButton --parent Pelloquin
visible NextButton1
hidden PreviousButton
hidden Radio1
# A release on the hidden back button while the results page shows does nothing.
ok "" click PreviousButton --parent Pelloquin --any
sleep 0.5
visible NextButton1
ok "" click NextButton1 --parent Pelloquin
visible PreviousButton
[ "$(count_of PreviousButton)" = 1 ] || fail "the exit page was built twice"
[ "$(count_of Radio3)" = 1 ] || fail "the options were built twice"
sleep 0.3
"$screenshot" "$artefacts/exit_again.png"
shows "$artefacts/exit_again.png" selected_radio Radio3
shows "$artefacts/exit_again.png" unselected_radio Radio2
# The label chooses like its button; option 4 closes without anything else.
ok "" click Radio4Static --parent Pelloquin
sleep 0.3
"$screenshot" "$artefacts/exit_option4.png"
shows "$artefacts/exit_option4.png" selected_radio Radio4
lines_before=$(wc -l <"$links")
ok "" click NextButton2 --parent Pelloquin
ended_with 0
[ "$(wc -l <"$links")" = "$lines_before" ] || fail "option 4 opened a link"

# --- Option 1: the order page, then the end. ------------------------------------------------
start_program "$program"
to_exit_page
ok "" click Radio1 --parent Pelloquin
ok "" click NextButton2 --parent Pelloquin
ended_with 0
opened "l=en-us&t=order2_clean&refer=quintaro"

# --- Option 2 as shipped: the order page, two seconds, the full product's download. --------
: >"$links"
start_program "$program"
to_exit_page
ok "" click NextButton2 --parent Pelloquin
ended_with 0
opened "t=download_lorvex&l=en-us&refer=quintaro"
if ! diff <(sed 's/.*[?]//' "$links") - <<'LINKS' >"$artefacts/links.diff"; then
p=zephine&v=1.0&l=en-us&t=order3_clean&refer=quintaro
p=zephine&v=1.0&t=download_lorvex&l=en-us&refer=quintaro
LINKS
  out=$(cat "$artefacts/links.diff")
  fail "option 2 opened other links"
fi

# --- Option 3: a task that starts this program once, in 30 days. --------------------------
start_program "$program"
to_exit_page
ok "" click Radio3 --parent Pelloquin
ok "" click NextButton2 --parent Pelloquin
ended_with 0
job=$(find "$WINEPREFIX/drive_c/windows" -maxdepth 2 -iname 'Quintaro Velmora.job' -size +0)
[ -n "$job" ] || fail "no rescan .job file"
if ! VELMORA_SCHEDULED_PROGRAM=$(winepath -w "$program") wine "$wine_tests" \
  --gtest_filter='ScheduledByProgram.*' >"$artefacts/scheduled.txt" 2>&1 ||
  grep -q '\[  SKIPPED \]' "$artefacts/scheduled.txt"; then
  out=$(tail -n 20 "$artefacts/scheduled.txt")
  fail "the rescan task does not read back as scheduled"
fi

# --- The close button, on the start page. ---------------------------------------------------
start_program "$program"
ok "" click CloseButton --parent Pelloquin
ended_with 0

finish "window flow"
