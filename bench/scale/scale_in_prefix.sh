#!/usr/bin/env bash
# The scale benchmark inside its private prefix (run_in_prefix.sh made it and set WINEPREFIX)
# while the lookup service serves: for each level, generated DLLs (some signed) are loaded by
# host processes of both widths beside Wine's own DLLs, the unattended scan runs with its
# phase lines timestamped as they arrive, and the yardsticks (scale_floor_bench_win32.exe) run
# on the same files. Prints "scale_<level>_<name> = <value>" lines.
#
#   scale_in_prefix.sh <build/win32> <service address:port> <rounds> <level>:<hosts>...
#
# A level is the number of module files aimed at; the hosts are split between 32-bit and
# 64-bit ones, and the generated DLLs between them.
set -euo pipefail
build=$1
service=$2
rounds=$3
shift 3
here=$(cd "$(dirname "$0")/../.." && pwd)
scale=$WINEPREFIX/drive_c/scale
# Wine's own DLLs the hosts load by name, the first 8 to 17 of them (with what they pull in).
wine_dlls=(user32.dll gdi32.dll advapi32.dll ole32.dll oleaut32.dll shell32.dll shlwapi.dll
  crypt32.dll wintrust.dll ws2_32.dll comctl32.dll version.dll winmm.dll setupapi.dll
  rpcrt4.dll imm32.dll msvcrt.dll)
# What the prefix itself and Wine's DLLs bring, before any generated one.
baseline=60

millis() { echo $((${EPOCHREALTIME/./} / 1000)); }
# Each line as it arrives, after the milliseconds it arrived at.
stamp_lines() {
  local line
  while IFS= read -r line; do echo "$(millis) $line"; done
}

for level_hosts in "$@"; do
  level=${level_hosts%%:*}
  hosts=${level_hosts##*:}
  generated=$(((level - baseline) / 2))
  per_host=$((generated * 2 / hosts))
  python3 "$here/bench/scale/make_scale_modules.py" "$scale" \
    "$build/tests/wine/fingerprint/velmora_test_plain.dll" \
    "$build/lister64/velmora_test_module64.dll" "$generated" "$generated" 4 >&2
  pids=()
  for ((h = 0; h < hosts; h++)); do
    width=$((h % 2 == 0 ? 32 : 64))
    exe=$build/tests/wine/fingerprint/velmora_module_host.exe
    [ "$width" -eq 32 ] || exe=$build/lister64/velmora_module_host64.exe
    slot=$((h / 2))
    arguments=("${wine_dlls[@]:0:$((8 + h % 10))}")
    for ((i = slot * per_host; i < (slot + 1) * per_host && i < generated; i++)); do
      arguments+=("C:\\scale\\$width\\m$(printf %05d "$i").dll")
    done
    wine "$exe" - "${arguments[@]}" >"$scale/host$h.out" 2>&1 &
    pids+=($!)
    # A few at a time: Wine starts processes one after another anyway.
    if ((h % 8 == 7)); then sleep 0.5; fi
  done
  for ((h = 0; h < hosts; h++)); do
    for _ in $(seq 600); do
      grep -q ready "$scale/host$h.out" 2>/dev/null && break
      sleep 0.1
    done
    grep -q ready "$scale/host$h.out" || {
      echo "scale: host $h did not start: $(head -3 "$scale/host$h.out")" >&2
      exit 2
    }
  done
  echo "scale: $hosts hosts ready" >&2

  for ((round = 0; round < rounds; round++)); do
    # The end is when the program's process has ended, not when its output does.
    start=$(millis)
    timeout 600 wine "${VELMORA_SCALE_PROGRAM:-$build/velmora.exe}" /scan "/service=$service" '/report=C:\scale\report.json' \
      2>/dev/null | stamp_lines >"$scale/lines.txt"
    end=$(millis)
    module_list="" fingerprints="" sections="" lookup="" files="" processes=""
    while read -r now line; do
      line=${line%$'\r'}
      case "$line" in
        "phase: module list") module_list=$now ;;
        "phase: file fingerprints") fingerprints=$now ;;
        "phase: lookup") lookup=$now ;;
        # The phase's last line: what follows is the request (its document and compression).
        "unscannable files: "*) sections=$now ;;
        "module files: "*) files=${line#module files: } ;;
        "processes: "*) processes=${line#processes: } ;;
        "error: "* | "lookup: "*) echo "scale: $line" >&2 ;;
      esac
    done <"$scale/lines.txt"
    echo "scale_${level}_module_files = $files"
    echo "scale_${level}_processes = $processes"
    echo "scale_${level}_scan_ms = $((end - start))"
    echo "scale_${level}_module_list_ms = $((fingerprints - module_list))"
    echo "scale_${level}_fingerprints_ms = $((sections - fingerprints))"
    echo "scale_${level}_request_ms = $((lookup - sections))"
    echo "scale_${level}_after_last_phase_ms = $((end - lookup))"
  done
  timeout 600 wine "$build/bench/win32/scale_floor_bench_win32.exe" 2 2>/dev/null | tr -d '\r' |
    sed "s/^/scale_${level}_/"
  kill "${pids[@]}" 2>/dev/null || true
  wineserver -k || true
  wineserver -w
done
