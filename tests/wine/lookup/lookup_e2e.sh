#!/usr/bin/env bash
# The lookup end to end: the program built for the test peer (address and port in its build,
# a 3 s silence limit), the peer from tests/peer and the message boxes answered by the window
# driver (tests/wine/driver).
# Runs in a prefix of its own with a display (run_in_prefix.sh --display).
#
#   lookup_e2e.sh <program> <window driver> <address> <port> <work dir>
set -uo pipefail
program=$1 driver=$2 address=$3 port=$4 work=$5
here=$(dirname "$(realpath "$0")")
. "$here/../last_update.sh"
peer_script=$here/../../peer/lookup_peer.py
rm -rf "$work"
mkdir -p "$work"

mkdir -p "$WINEPREFIX/drive_c/windows/velmora-lookup"
echo marker >"$WINEPREFIX/drive_c/windows/velmora-lookup/marker.exe"

failures=0
fail() {
  echo "FAIL [$scenario]: $*" >&2
  failures=$((failures + 1))
}

peer=
peer_start() {  # <script text>
  printf '%s' "$1" >"$work/$scenario.peer.json"
  # A scenario may start the peer again: wait for this start's own line in the log.
  local before
  before=$(grep -c listening "$work/$scenario/peer.log" 2>/dev/null)
  python3 "$peer_script" --address "$address" --port "$port" --script "$work/$scenario.peer.json" \
    --record "$work/$scenario" &
  peer=$!
  for _ in $(seq 100); do
    [ "$(grep -c listening "$work/$scenario/peer.log" 2>/dev/null)" -gt "${before:-0}" ] && return
    sleep 0.1
  done
  fail "peer did not start"
}
peer_stop() {
  [ -n "$peer" ] && kill "$peer" 2>/dev/null && wait "$peer" 2>/dev/null
  peer=
}

scan=
# "/scan" runs the scan at start, without a window or any prompt, reporting on the standard
# output stream. The prompts belong to the program with its window.
scan_start() {  # [program arguments]
  mkdir -p "$work/$scenario.dir"
  (cd "$work/$scenario.dir" && exec wine "$program" /scan "$@" >../"$scenario.out" 2>/dev/null) &
  scan=$!
}
# The program with its window; Start is pressed once the window shows. The scan still writes
# its diagnostic lines to the standard output stream.
window_launch() {  # [program arguments]: the start-up prompts come before the window
  mkdir -p "$work/$scenario.dir"
  (cd "$work/$scenario.dir" && exec wine "$program" "$@" >../"$scenario.out" 2>/dev/null) &
  scan=$!
}
press_start() {
  wine "$driver" wait Pelloquin --visible --timeout 60000 >/dev/null || fail "no main window"
  wine "$driver" click StartButton --parent Pelloquin >/dev/null || fail "no Start button"
}
window_start() {
  window_launch
  press_start
}
# The results page of a scan that completed, then the window closed.
window_finish() {  # <seconds>
  results_page "$1"
  window_close
}
results_page() {  # <seconds>
  wine "$driver" wait NextButton1 --parent Pelloquin --visible --timeout $(($1 * 1000)) \
    >/dev/null || fail "no results page"
}
window_close() {
  wine "$driver" close Pelloquin >/dev/null
  wine "$driver" wait Pelloquin --gone --timeout 20000 >/dev/null || fail "the window stays"
}
# Waits for the program to end; any message box meanwhile is a failure.
scan_wait() {  # <seconds>
  local waited=0
  while kill -0 "$scan" 2>/dev/null; do
    if wine "$driver" box --timeout 1000 >"$work/$scenario.box" 2>/dev/null; then
      fail "unexpected message box: $(tr '\n' ' ' <"$work/$scenario.box")"
      wine "$driver" answer 2 --timeout 1000 >/dev/null 2>&1
    fi
    waited=$((waited + 1))
    if [ "$waited" -ge "$1" ]; then
      fail "program still running after $1 s"
      kill "$scan" 2>/dev/null
      break
    fi
  done
  wait "$scan"
  scan_rc=$?
  tr -d '\r' <"$work/$scenario.out" >"$work/$scenario.txt"
}
box() {  # <seconds> <button id> <expected title>
  if ! wine "$driver" box --timeout $(($1 * 1000)) >"$work/$scenario.box" 2>/dev/null; then
    fail "no message box for '$3'"
    return
  fi
  [ "$(head -n 1 "$work/$scenario.box")" = "$3" ] ||
    fail "message box is not '$3': $(tr '\n' ' ' <"$work/$scenario.box")"
  wine "$driver" answer "$2" --timeout 5000 >/dev/null || fail "could not answer '$3'"
}
expect_line() {  # <line>
  grep -qxF -- "$1" "$work/$scenario.txt" || fail "no line '$1' in the output"
}
lookup_requests() { ls "$work/$scenario"/request-*-lookup.bin 2>/dev/null | wc -l; }

connection="No internet connection"
same_stamp='"version": [{"body": "'"$last_update"'"}]'

# 1. The service is down at start-up: the connection prompt; OK once it is up goes on. The
# stamp equals LastUpdate, so no update is offered. The answer's [3] names the third file
# section of the request; -d writes exactly the document that was sent.
scenario=startup_down
window_launch -d
box 60 1 "$connection"  # still down: asked again
peer_start "{$same_stamp, \"lookup\": [{\"findings\": [[3, \"Trojan.Third\"], [0, \"Dropped.Zero\"]], \"chunk_sizes\": [7]}]}"
box 60 1 "$connection"
press_start
window_finish 300
scan_wait 30
peer_stop
expect_line "lookup: complete"
expect_line "detection: file.lookupmarker"
expect_line "lookup objects: 1"
expect_line "lookup detection: trojan.third"
document=$(ls "$work/$scenario"/request-*-lookup.txt 2>/dev/null | head -n 1)
if [ -z "$document" ]; then
  fail "the peer received no upload"
else
  cmp -s "$document" "$work/$scenario.dir/request.txt" || fail "request.txt is not the document sent"
  third=$(python3 -c 'import sys
text = open(sys.argv[1], "rb").read().decode("utf-16-le")
section = text.split("\r\n[3]\r\n", 1)[1]
print(section.split("\r\npath=", 1)[1].split("\r\n", 1)[0])' "$document")
  grep -A1 -xF "lookup detection: trojan.third" "$work/$scenario.txt" | grep -qxF "  $third" ||
    fail "the finding of section 3 is not on '$third'"
  grep -q "^traces=1$" <(python3 -c 'import sys; print(open(sys.argv[1], "rb").read().decode("utf-16-le").replace("\r", ""))' "$document") ||
    fail "the request does not report one trace"
  [ -f "$work/$scenario.dir/unscannable files.txt" ] || fail "no 'unscannable files.txt'"
  # The requests byte for byte: the version check, and the upload's head, part and length.
  python3 - "$work/$scenario" "$address:$port" <<'CHECK' || fail "request bytes not as the scanner must send them"
import glob, sys, zlib
record, host = sys.argv[1], sys.argv[2].encode()
version = open(glob.glob(record + "/request-*-version.bin")[0], "rb").read()
assert version == b"GET /vornet/version/ HTTP/1.1\r\nHost: " + host + b"\r\n\r\n", version
upload = open(glob.glob(record + "/request-*-lookup.bin")[0], "rb").read()
head, _, body = upload.partition(b"\r\n\r\n")
part = (b"--123123123123\r\nContent-Disposition: form-data; name=\"SignaturesFile\"; "
        b"filename=\"Signatures.zip\"\r\nContent-Type: application/zip\r\n\r\n")
assert body.startswith(part) and body.endswith(b"\r\n--123123123123--\r\n"), body[:200]
stream = body[len(part):-20]
zlib.decompress(stream)
assert head == (b"POST /vornet/lookup/ HTTP/1.1\r\nHost: " + host + b"\r\nUser-Agent: Pelloquin\r\n"
                b"Content-Type: multipart/form-data; boundary=123123123123\r\n"
                b"Content-Length: %d" % (151 + len(stream))), head
CHECK
fi
[ "$scan_rc" -eq 0 ] || fail "exit code $scan_rc"

# 2. Cancel in the start-up prompt ends the program with exit code 0 before anything else.
scenario=startup_cancel
window_launch
box 60 2 "$connection"
scan_wait 30
[ "$scan_rc" -eq 0 ] || fail "exit code $scan_rc"
grep -q "trace records" "$work/$scenario.txt" && fail "the scan ran after Cancel"

# 3. A stamp one second later than LastUpdate offers the update; No goes on.
scenario=update
peer_start '{"version": [{"body": "'"$last_update_later"'"}], "lookup": [{"body": ""}]}'
window_launch
box 60 7 "Update"
press_start
window_finish 300
scan_wait 30
peer_stop
expect_line "lookup: complete"

# 4. The service goes away before the upload: the retry prompt; OK once it is back. The
# answer comes a byte at a time, each a second apart: slow, but never silent for 3 s.
scenario=upload_down
peer_start "{$same_stamp, \"max_connections\": 1}"
window_start
box 300 1 "$connection"
peer_stop
# The first OK came while the service was still away: asked again, now with it back.
peer_start "{$same_stamp, \"lookup\": [{\"body\": \"\", \"drip\": 1}]}"
box 60 1 "$connection"
window_finish 300
scan_wait 30
peer_stop
expect_line "lookup: complete"

# 5. An answer cut off after its first finding, then one that stalls past the silence limit,
# then the whole answer: two retry prompts, and the first finding is not added twice.
scenario=cut_off
both='"findings": [[1, "Trojan.First"], [2, "Trojan.Second"]]'
peer_start "{$same_stamp, \"lookup\": [{$both, \"close_after\": 70}, {$both, \"stall_after\": 60, \"stall\": 4}, {$both}]}"
window_start
box 300 1 "$connection"
box 60 1 "$connection"
window_finish 300
scan_wait 30
peer_stop
expect_line "lookup: complete"
expect_line "lookup objects: 2"
[ "$(lookup_requests)" -eq 3 ] || fail "$(lookup_requests) uploads, expected 3"
# Every retry sends the same bytes, the same time= included.
[ "$(md5sum "$work/$scenario"/request-*-lookup.bin | cut -d' ' -f1 | sort -u | wc -l)" -eq 1 ] ||
  fail "the retries sent other bytes"

# 6. A million finding lines for one file in small chunks: one detection, the scan completes.
scenario=many_findings
peer_start "{$same_stamp, \"lookup\": [{\"found_lines\": {\"count\": 1000000, \"section\": 1, \"name\": \"Trojan.Many\"}, \"chunk_sizes\": [1000]}]}"
scan_start
scan_wait 300
peer_stop
expect_line "lookup: complete"
expect_line "lookup objects: 1"

# 7. An answer closed inside its headers, then one whose length lies (more than is sent)
# under a wrong status, closed by the service: the retry prompt each time; Cancel gives the
# lookup up and the program ends with exit code 0.
scenario=lying_length
peer_start "{$same_stamp, \"lookup\": [{\"close_after\": 20}, {\"status\": \"HTTP/1.1 503 Busy\", \"content_length\": 2000000000, \"body\": \"[1]\\r\\n\"}]}"
window_start
box 300 1 "$connection"
box 60 2 "$connection"
scan_wait 30
peer_stop
expect_line "lookup: given up"
[ "$scan_rc" -eq 0 ] || fail "exit code $scan_rc"

# 8. An answer without length: its body is empty, what follows the headers is not read.
scenario=no_length
peer_start "{$same_stamp, \"lookup\": [{\"content_length\": \"none\", \"findings\": [[1, \"Trojan.Unread\"]]}]}"
scan_start
scan_wait 120
peer_stop
expect_line "lookup: complete"
expect_line "lookup objects: 0"

# 9. A version answer that never comes does not hold the start-up: after the silence limit
# the check counts as made, with no stamp (so no update), and the scan goes on.
scenario=silent_version
peer_start '{"version": [{"stall_after": 0, "stall": 4}], "lookup": [{"findings": [[1, "Trojan.Late"]]}]}'
scan_start
scan_wait 120
peer_stop
expect_line "lookup: complete"
expect_line "lookup detection: trojan.late"

# 10. With the window: Start, the lookup finds one file, the results page opens at 100.
scenario=window_results
peer_start "{$same_stamp, \"lookup\": [{\"findings\": [[1, \"Trojan.Window\"]]}]}"
window_start
results_page 180
window_close
scan_wait 30
peer_stop
expect_line "lookup: complete"
expect_line "lookup detection: trojan.window"
expect_line "detection: file.lookupmarker"

# 11. With the window, the service gone at the upload: the retry prompt; OK once it is back
# opens the results page. Then once more with Cancel: the prompt belongs to the window, and
# Cancel closes it, which ends the program with exit code 0.
scenario=window_retry
peer_start "{$same_stamp, \"max_connections\": 1}"
window_start
box 300 1 "$connection"
peer_stop
peer_start "{$same_stamp, \"lookup\": [{\"body\": \"\"}]}"
box 60 1 "$connection"
results_page 60
window_close
scan_wait 30
peer_stop
expect_line "lookup: complete"

scenario=window_cancel
peer_start "{$same_stamp, \"max_connections\": 1}"
window_start
box 300 2 "$connection"
wine "$driver" wait Pelloquin --gone --timeout 20000 >/dev/null || fail "Cancel left the window open"
scan_wait 30
peer_stop
expect_line "lookup: given up"
[ "$scan_rc" -eq 0 ] || fail "exit code $scan_rc"

# 12. Yes in the update prompt opens the download link and ends the program before the scan.
# The prefix opens web links with reg.exe, which records the address, and has no browser to
# reach for; it is changed for good, so this comes last.
scenario=update_yes
# (the program with its window: the update is offered once the window shows)
rm -f "$WINEPREFIX/drive_c/windows/system32/winebrowser.exe" "$WINEPREFIX/drive_c/windows/syswow64/winebrowser.exe"
for view in 32 64; do
  wine reg add 'HKCR\http\shell\open\command' /ve /f /reg:$view \
    /d 'C:\windows\system32\reg.exe add HKCU\Software\VelmoraTest /v OpenedLink /f /d "%1"' >/dev/null
done
peer_start '{"version": [{"body": "'"$last_update_later"'"}], "lookup": [{"body": ""}]}'
window_launch
box 60 6 "Update"
scan_wait 60
peer_stop
[ "$scan_rc" -eq 0 ] || fail "exit code $scan_rc"
grep -q "trace records" "$work/$scenario.txt" && fail "the scan ran after Yes"
link=
for _ in $(seq 50); do
  link=$(wine reg query 'HKCU\Software\VelmoraTest' /v OpenedLink 2>/dev/null | tr -d '\r' |
    sed -n 's/.*REG_SZ *//p')
  [ -n "$link" ] && break
  sleep 0.2
done
[ "$link" = "http://go.quintaro.com/?p=zephine&v=1.0&t=download_zephine&l=en-us&refer=quintaro" ] ||
  fail "opened '$link' instead of the download link"

if [ "$failures" -ne 0 ]; then
  echo "lookup end to end: $failures failures (work in $work)" >&2
  exit 1
fi
echo "lookup end to end: all scenarios passed"
