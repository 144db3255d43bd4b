#!/usr/bin/env bash
# The window benchmarks, run by scripts/bench inside a prefix with a display of its own:
# start-up to the first frame against the minimal window program (and, for the record, against
# the same program with common controls 6), and a full repaint of the scanning page. Prints
# their "name = value" lines.
set -euo pipefail
build=$1
# The start-up includes the version check: the shipped program built for a local service,
# played by the test peer.
tests/peer/with_peer.sh 127.0.0.73 47133 tests/peer/quiet_service.json "$build/bench-peer" \
  wine "$build/bench/win32/startup_bench_win32.exe" \
  "$(winepath -w "$build/tests/wine/velmora_shipped_local.exe")" \
  "$(winepath -w "$build/bench/win32/minimal_window_win32.exe")" \
  "$(winepath -w "$build/bench/win32/minimal_common_controls_window_win32.exe")"
wine "$build/bench/win32/window_paint_bench_win32.exe"
