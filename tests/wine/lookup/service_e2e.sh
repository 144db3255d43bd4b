#!/usr/bin/env bash
# The shipped program against the real lookup service (SQLite, made from the shipped hash
# lists) on loopback: the modules of a running process whose hashes the service lists as bad
# are found with their names and risks, one that is allow-listed is not even though it is
# listed as bad too, what the service does not know is counted, and the published stamp
# drives the update prompt of the program with its window.
# Runs inside with_lookupd.sh, in a prefix of its own with a display.
#
#   service_e2e.sh <program> <window driver> <module host> <velmora-lookupd> <database>
#                  <address:port> <bad dll> <vulnerable dll> <allowed dll> <validator> <schema>
set -euo pipefail
program=$1 driver=$2 host=$3 lookupd=$4 database=$5 service=$6
bad_dll=$7 vulnerable_dll=$8 allowed_dll=$9 validator=${10} schema=${11}
. "$(dirname "$0")/../last_update.sh"
drive=$WINEPREFIX/drive_c
folder=$drive/velmora-modules
mkdir -p "$folder"
cp "$bad_dll" "$folder/bad.dll"
cp "$vulnerable_dll" "$folder/vulnerable.dll"
cp "$allowed_dll" "$folder/allowed.dll"

fail() {
  echo "service end to end: $*" >&2
  exit 1
}
digest() { "$1" "$2" | cut -d' ' -f1; }
admin() {  # <command> [arguments]: velmora-lookupd on the test's database
  local name=$1
  shift
  "$lookupd" "$name" --database "$database" "$@" || fail "velmora-lookupd $name $*"
}

# The analyst's entries: a SHA-1 and an MD5 on the bad list; a file listed as bad by its
# SHA-1 and allowed by its MD5. The stamp of this very build: no update.
admin add "$(digest sha1sum "$folder/bad.dll")" Trojan.Win32.VelmoraTest >/dev/null
admin add "$(digest md5sum "$folder/vulnerable.dll")" Riskware.VulnerableDriver.VelmoraTest >/dev/null
admin add "$(digest sha1sum "$folder/allowed.dll")" Trojan.Win32.Misjudged >/dev/null
admin add --allow "$(digest md5sum "$folder/allowed.dll")" >/dev/null
admin stamp "$last_update" >/dev/null

# A process that has the three loaded while the program scans.
wine "$host" - 'C:\velmora-modules\bad.dll' 'C:\velmora-modules\vulnerable.dll' \
  'C:\velmora-modules\allowed.dll' >"$WINEPREFIX/module-host.out" 2>&1 &
module_host=$!
trap 'kill "$module_host" 2>/dev/null || true' EXIT
for _ in $(seq 300); do
  grep -q ready "$WINEPREFIX/module-host.out" && break
  kill -0 "$module_host" 2>/dev/null || fail "the module host ended: $(cat "$WINEPREFIX/module-host.out")"
  sleep 0.1
done
grep -q ready "$WINEPREFIX/module-host.out" || fail "the module host never loaded its modules"

code=0
output=$(wine "$program" /scan '/report=C:\service.json' "/service=$service" | tr -d '\r') || code=$?
[ "$code" -eq 1 ] || {
  printf '%s\n' "$output" >&2
  fail "exit code $code, not 1 (found and left in place)"
}
/usr/bin/python3 "$validator" "$schema" "$drive/service.json" >/dev/null || fail "the report is not valid"
/usr/bin/python3 - "$drive/service.json" <<'PY' || fail "the report's lookup detections are wrong"
import json, sys
report = json.load(open(sys.argv[1], encoding="utf-8"))
found = sorted((d["name"], d["risk"], d["locations"][0]["location"].lower())
               for d in report["detections"] if d["source"] == "lookup service")
want = [("riskware.vulnerabledriver.velmoratest", "medium", r"c:\velmora-modules\vulnerable.dll"),
        ("trojan.win32.velmoratest", "high", r"c:\velmora-modules\bad.dll")]
scanned = [m["path"].lower() for m in report["modules"]]
ok = found == want and report["lookup"] == "answered" and \
     r"c:\velmora-modules\allowed.dll" in scanned
if not ok:
    print(f"lookup detections {found}\n  expected {want}\n  lookup {report['lookup']}", file=sys.stderr)
sys.exit(0 if ok else 1)
PY
grep -qxF 'lookup detection: trojan.win32.velmoratest' <<<"$output" || fail "no bad module: $output"
if grep -q misjudged <<<"$output"; then fail "the allow-listed module was reported"; fi

# The service counted the files it did not know (the module host among them, once), and none
# of the three it knows. The counts are written a second after the answer.
seen() { admin unknown "$(digest "$1" "$2")" | sed -n 's/^times_seen //p'; }
for _ in $(seq 50); do
  [ "$(seen sha1sum "$host")" = 0 ] || break
  sleep 0.2
done
[ "$(seen sha1sum "$host")" = 1 ] || fail "the module host was not counted once as unknown"
for file in bad vulnerable allowed; do
  [ "$(seen sha1sum "$folder/$file.dll")" = 0 ] || fail "$file.dll counted as unknown"
done
echo "service end to end: two modules found by the service, the allowed one not;" \
  "$(admin stats | sed -n 's/^unknown_files //p') unknown files counted"

kill "$module_host" 2>/dev/null || true
wineserver -w

# With its window: the stamp of this build offers nothing, a later one the update (No goes
# on to the window).
window() {  # <expect update 0|1>
  wine "$program" "/service=$service" >/dev/null 2>&1 &
  local program_pid=$!
  if [ "$1" -eq 1 ]; then
    wine "$driver" box --timeout 60000 >"$WINEPREFIX/box.txt" 2>/dev/null || fail "no update prompt"
    [ "$(head -n 1 "$WINEPREFIX/box.txt")" = Update ] ||
      fail "the prompt is not the update's: $(tr '\n' ' ' <"$WINEPREFIX/box.txt")"
    wine "$driver" answer 7 --timeout 5000 >/dev/null || fail "could not answer No"
  fi
  wine "$driver" wait Pelloquin --visible --timeout 60000 >/dev/null || fail "no main window"
  if [ "$1" -eq 0 ] && wine "$driver" box --timeout 5000 >"$WINEPREFIX/box.txt" 2>/dev/null; then
    fail "a prompt for the build's own stamp: $(tr '\n' ' ' <"$WINEPREFIX/box.txt")"
  fi
  wine "$driver" close Pelloquin >/dev/null
  wait "$program_pid" || fail "the windowed program ended with $?"
}
window 0
admin stamp "$last_update_later" >/dev/null
window 1
echo "service end to end: the published stamp drives the update prompt"
