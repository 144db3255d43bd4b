# Shared by the window tests: the driver, the screenshots, the picture check and the skin's
# boxes. Source it after setting driver, artefacts and skin (the built pictures' folder).
# Each test keeps its files in a folder of its own, named after its prefix, so tests that run
# at the same time (the same test in both prefixes too) never write the same file.
artefacts=$artefacts/$(basename "$WINEPREFIX")
mkdir -p "$artefacts"
screenshot=$(dirname "${BASH_SOURCE[0]}")/../screenshot.sh
compare=$(dirname "${BASH_SOURCE[0]}")/../compare_picture.sh
config=$(dirname "${BASH_SOURCE[0]}")/../../../resources/skin_config.ini
failures=0
out=
rc=0

run() {
  out=$(wine "$driver" "$@" 2>"$artefacts/stderr.txt" | tr -d '\r')
  rc=${PIPESTATUS[0]}
}
fail() {
  echo "FAIL: $*" >&2
  echo "  output: $out" >&2
  echo "  stderr: $(cat "$artefacts/stderr.txt" 2>/dev/null)" >&2
  failures=$((failures + 1))
}
# ok <regex> <driver arguments...>: exit 0 and the output matches.
ok() {
  local regex=$1
  shift
  run "$@"
  if [ "$rc" -ne 0 ] || ! [[ "$out" =~ $regex ]]; then fail "$* (rc $rc), expected /$regex/"; fi
}
# A setting of the shipped skin configuration.
cfg() { grep -m1 "^$1=" "$config" | cut -d= -f2 | tr -d '\r'; }
# The window's left and top on the screen.
window_origin() {
  run find Pelloquin
  read -r _ _ left top _ <<<"$(head -n1 <<<"$out")"
}
# shows <screenshot> <picture> <box prefix> [--size W,H]: the picture at the element's box.
shows() {
  local shot=$1 picture=$2 prefix=$3
  shift 3
  local x y
  x=$(cfg "${prefix}X")
  y=$(cfg "${prefix}Y")
  if ! "$compare" "$shot" "$skin/$picture.jpg" "$((left + x)),$((top + y))" "$@" \
    --keep "$artefacts/compared" >"$artefacts/compare.txt" 2>&1; then
    out=$(cat "$artefacts/compare.txt")
    fail "$picture not drawn at $prefix ($x, $y) in $(basename "$shot")"
  fi
}
visible() { ok "^[0-9a-f]+ 1 " wait "$1" --parent Pelloquin --visible --timeout "${2:-10000}"; }
# Start the scan and wait for the results page.
to_results() {
  ok "" click StartButton --parent Pelloquin
  visible NextButton1 180000
}
# Links open in a "browser" that writes down what it was given, one line per link, in $links.
record_links() {
  links=$WINEPREFIX/links.txt
  local browser=$WINEPREFIX/browser.sh
  printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s"\n' "$links" >"$browser"
  chmod +x "$browser"
  : >"$links"
  wine reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /d "$browser" /f \
    /reg:${VELMORA_WINE_PREFIX:-64} >/dev/null
}
hidden() { ok "" wait "$1" --parent Pelloquin --hidden --timeout "${2:-10000}"; }
absent() {
  run find "$1" --parent Pelloquin
  [ "$rc" -eq 1 ] || fail "$1 exists"
}
# How many windows of the class there are.
count_of() {
  run find "$1" --parent Pelloquin
  [ "$rc" -eq 0 ] && grep -c . <<<"$out" || echo 0
}
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)" >&2
    exit 1
  fi
  echo "${1:-window test}: passed"
}
