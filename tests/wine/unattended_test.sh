#!/usr/bin/env bash
# The unattended scan of the real program in this prefix (its own copy, made by
# run_in_prefix.sh): every exit code from a real situation, the JSON report validated against
# the schema and compared with the log and with what was planted, /clean leaving the prefix
# without the planted objects and with its system files as they were, quoted paths with
# spaces, and /quiet.
#
#   unattended_test.sh <program> <record text> <report schema> <report validator>
#                      <service host:port> <unused host:port>
#
# The service answers every scan (a lookup service that finds nothing); at the unused address
# nobody listens, for the scan whose lookup fails.
set -euo pipefail
program=$1
records=$2
schema=$3
validator=$4
service=$5
unused=$6
extra=("/service=$service")
drive=$WINEPREFIX/drive_c
out='C:\Velmora Reports'  # a folder with a space
out_unix="$drive/Velmora Reports"
mkdir -p "$out_unix"

fail() {
  echo "unattended: $*" >&2
  exit 1
}

# Runs a scan with the given switches; sets `output` (CR dropped) and `code`.
scan() {
  code=0
  output=$(wine "$program" "$@" "${extra[@]}" | tr -d '\r') || code=$?
}
expect_code() {  # <code> <what>
  [ "$code" -eq "$1" ] || {
    printf '%s\n' "$output" >&2
    fail "$2: exit code $code, not $1"
  }
}
validate() { /usr/bin/python3 "$validator" "$schema" "$@" >/dev/null || /usr/bin/python3 "$validator" "$schema" "$@" >&2 || fail "report not valid: $*"; }

# Compares a report with the log written beside it and with the planted locations
# (planted.txt: "family<TAB>location<TAB>kind<TAB>view" lines); the last argument, when
# given, is the cleaning outcome every location must have ("removed", "protected").
agree() {  # <report> <log> <planted list> [outcome]
  /usr/bin/python3 - "$@" <<'PY' || fail "report, log and planted locations disagree: $1"
import json, sys
report = json.load(open(sys.argv[1], encoding="utf-8"))
log = open(sys.argv[2], "rb").read().decode("utf-16-le").split("\r\n")
planted = [l.split("\t") for l in open(sys.argv[3], encoding="utf-8").read().splitlines() if l]
cleaned = sys.argv[4] if len(sys.argv) > 4 else None
outcome = "removed" if cleaned == "removed-lookup-failed" else cleaned
ok = True
def check(cond, what):
    global ok
    if not cond:
        print(what, file=sys.stderr)
        ok = False
found = []
for d in report["detections"]:
    check(d["source"] == "trace database" and d["risk"] == "medium", f"source or risk of {d['name']}")
    for l in d["locations"]:
        found.append((d["name"], l["location"], l["kind"], str(l.get("view", "-"))))
        check(l["cleaning"] == outcome, f"cleaning of {l['location']}: {l['cleaning']}")
want = sorted(tuple(p) for p in planted)
check(sorted(found) == want, f"report lists {sorted(found)}\n  planted {want}")
check(report["found"]["objects"] == len(found), "objects counter")
check(report["found"]["traceDetections"] == len(report["detections"]), "trace detections counter")
check(report["lookup"] == ("failed" if cleaned == "removed-lookup-failed" else "answered"),
      f"lookup {report['lookup']}")
check(report["scanned"]["traces"] > 0 and report["scanned"]["files"] == len(report["modules"]),
      "scanned counters")
# The log: one "<location> Detected: <name>" line per location found, in the report's order,
# after a cleaning with what became of it; the settings say whether there was one; the same
# counters.
lines = [l for l in log if " Detected: " in l]
notes = {None: "", "removed": " (removed)",
         "scheduled": " (scheduled for removal at the next start of Windows)",
         "left": " (left in place: it could not be removed)",
         "protected": " (left in place: a part of Windows or of this scanner)"}
check(lines == [f"{l['location']} Detected: {d['name']}" + notes[l["cleaning"]]
                for d in report["detections"] for l in d["locations"]], f"log lines {lines}")
check(("Cleaning: On" if cleaned and report["detections"] else "Cleaning: Off") in log,
      "log's cleaning setting")
check(f"Traces: {report['scanned']['traces']}" in log, "log's traces scanned")
check(f"Files: {report['scanned']['files']}" in log, "log's files scanned")
check(f"Traces: {report['found']['traceDetections']}" in log, "log's traces found")
sys.exit(0 if ok else 1)
PY
}

# Exit code 2 before anything is scanned: an unknown switch, a report nobody may write, a
# log in a folder that does not exist.
scan /scan /frobnicate
expect_code 2 "an unknown switch"
grep -q '^error: unknown or incomplete switch: /frobnicate$' <<<"$output" || fail "no clear message: $output"
echo refused >"$out_unix/read-only.json"
chmod a-w "$out_unix/read-only.json"
scan /scan "/report=$out\\read-only.json"
expect_code 2 "a read-only report"
grep -q '^error: cannot write the report to ' <<<"$output" || fail "no message: $output"
grep -q '^phase: ' <<<"$output" && fail "scanned although the report cannot be written"
[ "$(cat "$out_unix/read-only.json")" = refused ] || fail "the read-only report was changed"
scan /scan "/log=$out\\no such folder\\scan.log"
expect_code 2 "a log in a missing folder"

# Exit code 0: the clean prefix. /quiet prints nothing at all.
scan /scan "/report=$out\\clean.json" "/log=$out\\clean.log"
expect_code 0 "the clean prefix"
validate "$out_unix/clean.json"
: >"$WINEPREFIX/planted-none.txt"
agree "$out_unix/clean.json" "$out_unix/clean.log" "$WINEPREFIX/planted-none.txt"
grep -q '^exit code: 0 (nothing found)$' <<<"$output" || fail "no summary: $output"
scan /scan /quiet "/report=$out\\quiet.json"
expect_code 0 "a quiet scan"
[ -z "$output" ] || fail "/quiet printed: $output"
[ -s "$out_unix/quiet.json" ] || fail "/quiet wrote no report"

# The system files before anything is planted, to compare after the cleaning.
system_files() { (cd "$drive/windows" && find . -type f -printf '%p %s\n' | sort); }
before=$(system_files)

# shellcheck source=plant_traces.sh
. "$(dirname "$0")/plant_traces.sh"
plant_fail() { fail "$@"; }
plant_shipped_traces "$records" outside-windows
printf '%s\n' "${planted[@]}" >"$WINEPREFIX/planted.txt"

# Exit code 1: found and left in place; a second run finds the same.
scan /scan "/report=$out\\found.json" "/log=$out\\found.log"
expect_code 1 "planted traces"
validate "$out_unix/found.json"
agree "$out_unix/found.json" "$out_unix/found.log" "$WINEPREFIX/planted.txt"

# Exit code 3: /clean removes everything, with a restore point asked for (Wine refuses it,
# and the cleaning goes on without one, without a prompt).
# Typed as at a command prompt, through a batch file: the value quoted after "=", and the
# whole switch quoted.
cp "$program" "$drive/velmora.exe"
printf '%s\r\n' "@C:\velmora.exe /clean /restorepoint /log=\"$out\cleaned.log\" \"/report=$out\cleaned.json\" ${extra[*]}" \
  '@exit /b %ERRORLEVEL%' >"$drive/clean it.bat"
code=0
output=$(wine cmd /c 'C:\clean it.bat' | tr -d '\r') || code=$?
expect_code 3 "planted traces with /clean"
validate "$out_unix/cleaned.json"
agree "$out_unix/cleaned.json" "$out_unix/cleaned.log" "$WINEPREFIX/planted.txt" removed
grep -q '^restore point: could not be made, cleaned without one$' <<<"$output" ||
  fail "no restore point line: $output"
wineserver -w
for file in "${planted_unix[@]}"; do
  [ ! -e "$file" ] || fail "planted file still there: $file"
done
while IFS=$'\t' read -r _ location kind _; do
  [ "$kind" = file ] && continue
  key=$location value=()
  if [ "$kind" = "registry value" ]; then
    key=${location%\\*}
    value=(/v "${location##*\\}")
  fi
  for view in 32 64; do
    if wine reg query "$key" "${value[@]}" "/reg:$view" >/dev/null 2>&1; then
      fail "planted $kind still there in the $view-bit view: $location"
    fi
  done
done <"$WINEPREFIX/planted.txt"
after=$(system_files)
diff <(printf '%s\n' "$before") <(printf '%s\n' "$after") >&2 ||
  fail "the cleaning changed the prefix's system files"

# Exit code 1 with /clean: a trace in the Windows folder is found but never touched.
planted=()
planted_unix=()
plant_windows_folder_file "$records"
wineserver -w
printf '%s\n' "${planted[@]}" >"$WINEPREFIX/planted-windows.txt"
scan /clean "/report=$out\\protected.json" "/log=$out\\protected.log"
expect_code 1 "a trace in the Windows folder with /clean"
validate "$out_unix/protected.json"
agree "$out_unix/protected.json" "$out_unix/protected.log" "$WINEPREFIX/planted-windows.txt" protected
grep -q '^cleaning: 0 removed, 0 scheduled for the next start, 0 left, 1 protected$' <<<"$output" ||
  fail "no cleaning line: $output"
[ -e "${planted_unix[0]}" ] || fail "the protected file was removed"
rm "${planted_unix[0]}"

# And the next scan finds a clean machine.
scan /scan "/report=$out\\after.json"
expect_code 0 "the cleaned prefix"
validate "$out_unix/after.json"
# Exit code 2 when the lookup service cannot be reached: three tries, no prompt; the trace
# detections are still reported and /clean still removes them.
planted=()
planted_unix=()
plant_shipped_traces "$records" outside-windows
printf '%s\n' "${planted[@]}" >"$WINEPREFIX/planted-again.txt"
code=0
output=$(wine "$program" /clean "/report=$out\\down.json" "/log=$out\\down.log" "/service=$unused" |
  tr -d '\r') || code=$?
expect_code 2 "the lookup service down"
grep -q '^error: lookup failed$' <<<"$output" || fail "no lookup error: $output"
[ "$(grep -c '^lookup: no connection$' <<<"$output")" -eq 3 ] || fail "not three tries: $output"
validate "$out_unix/down.json"
agree "$out_unix/down.json" "$out_unix/down.log" "$WINEPREFIX/planted-again.txt" removed-lookup-failed
for file in "${planted_unix[@]}"; do
  [ ! -e "$file" ] || fail "planted file left by the scan whose lookup failed: $file"
done
echo "unattended: exit codes 2, 0, 1, 3, 1, 0 and 2 as expected; planted locations reported, logged and removed"


