#!/usr/bin/env bash
# What an administrator sets, with the real program against the real lookup service: the
# service address from the command line, the machine policy (64-bit view) or the build, and
# malformed values; exclusions of every kind from a file and the policy together, in both
# registry views, found and reported but left in place by /clean while the rest goes; and the
# log after a cleaning, in German and in English.
#
#   administration_test.sh <program> <record text> <report schema> <report validator>
#                          <service host:port> <unused host:port> <velmora-lookupd>
#                          <the service's database> <velmora_module_host.exe> <a test DLL>
set -euo pipefail
program=$1
records=$2
schema=$3
validator=$4
service=$5
unused=$6
lookupd=$7
database=$8
module_host=$9
test_dll=${10}
drive=$WINEPREFIX/drive_c
out='C:\admin'
out_unix=$drive/admin
mkdir -p "$out_unix"
policy='HKLM\SOFTWARE\Policies\Quintaro\Velmora'

fail() {
  echo "administration: $*" >&2
  exit 1
}
scan() {
  code=0
  output=$(wine "$program" "$@" | tr -d '\r') || code=$?
}
expect_code() {  # <code> <what>
  [ "$code" -eq "$1" ] || {
    printf '%s\n' "$output" >&2
    fail "$2: exit code $code, not $1"
  }
}
says() {  # <extended regex> <what>
  grep -Eq -- "$1" <<<"$output" || {
    printf '%s\n' "$output" >&2
    fail "$2: no line /$1/"
  }
}
validate() { /usr/bin/python3 "$validator" "$schema" "$@" >/dev/null || fail "report not valid: $*"; }
policy_value() { wine reg add "$policy" "$@" /f /reg:64 >/dev/null; }
no_policy() { wine reg delete "$policy" /f /reg:64 >/dev/null 2>&1 || true; }
echo refused >"$out_unix/read-only.json"
chmod a-w "$out_unix/read-only.json"
# A run that stops before scanning (its report cannot be written), for the lines of start-up.
start_only() { scan /scan -d "/report=$out\\read-only.json" "$@"; }

# --- The lookup service: first found wins --------------------------------------------------
start_only
expect_code 2 "a read-only report"
says '^lookup service: [^ ]+:[0-9]+ \(built in\)$' "the built-in address with -d"

policy_value /v LookupService /t REG_SZ /d "$service"
scan /scan -d "/report=$out\\policy.json"
expect_code 0 "the service from the policy"
says "^lookup service: $service \\(the policy\\)$" "the policy's address with -d"
grep -q '"lookup": "answered"' "$out_unix/policy.json" || fail "the policy's service did not answer"

policy_value /v LookupService /t REG_SZ /d "$unused"
scan /scan -d "/service=$service" "/report=$out\\command-line.json"
expect_code 0 "the service from the command line over the policy"
says "^lookup service: $service \\(the command line\\)$" "the command line's address with -d"
grep -q '"lookup": "answered"' "$out_unix/command-line.json" || fail "the command line lost"

for bad in 'lookup corp' 'host:0' 'http://host/'; do
  policy_value /v LookupService /t REG_SZ /d "$bad"
  scan /scan "/report=$out\\bad.json"
  expect_code 2 "a malformed policy address ($bad)"
  says "^error: the policy value LookupService is not <host>\\[:<port>\\]: " "a clear message"
  grep -q '^phase: ' <<<"$output" && fail "scanned with a malformed policy address"
done
policy_value /v LookupService /t REG_DWORD /d 80
scan /scan
expect_code 2 "a policy address that is no string"
says '^error: the policy value LookupService must be a string' "a clear message"
no_policy
scan /scan /service=a:b
expect_code 2 "a malformed /service"
says '^error: /service is not <host>\[:<port>\]: "a:b"$' "a clear message"
# Nor does a quarantine command pass over it.
for command in /quarantine /restore=all; do
  scan "$command" /service=a:b
  expect_code 2 "a malformed /service with $command"
  says '^error: /service is not' "a clear message with $command"
done
# --- Exclusions -----------------------------------------------------------------------------
# shellcheck source=plant_traces.sh
. "$(dirname "$0")/plant_traces.sh"
plant_fail() { fail "$@"; }
plant_shipped_traces "$records" outside-windows
field() { cut -f"$2" <<<"${planted[$1]}"; }
# The first key in both views: the 32-bit copy will be excluded, the 64-bit one not.
both_key=$(field 0 2)
wine reg add "$both_key" /f /reg:64 >/dev/null
planted+=("$(field 0 1)	$both_key	registry key	64")
# Another in both views, excluded in both by a rule that names no view.
both_excluded=$(field 3 2)
wine reg add "$both_excluded" /f /reg:32 >/dev/null
planted+=("$(field 3 1)	$both_excluded	registry key	32")
wineserver -w
printf '%s\n' "${planted[@]}" >"$WINEPREFIX/planted.txt"

appdata=$(plant_token_value 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders' AppData)
file_location=$(field 7 2)
relative=${file_location:${#appdata}}
file_rule="path:%APPDATA%${relative%\\*}\\*${relative: -3}"
name_rule="name:$(field 5 1 | tr '[:lower:]' '[:upper:]')"
value_family=$(field 6 1)
prefix_rule="name:${value_family%?}*"
for line in "${planted[@]}"; do
  family=$(cut -f1 <<<"$line")
  [ "$family" != "$value_family" ] && [[ "$family" == "${value_family%?}"* ]] && prefix_rule="name:$value_family*"
done
key32_rule="key:$both_key view:32"
key64_rule="key:$(field 1 2) view:64"
key_rule="key:$(field 4 2)"
both_rule="key:$both_excluded"
# The policy and a file add up.
policy_value /v Exclusions /t REG_MULTI_SZ /s '|' /d "$file_rule|$name_rule"
printf '%s\r\n' '# Our own software: never clean it.' "$key32_rule" '' "  $key64_rule  " \
  "$key_rule" "$prefix_rule" "$both_rule" >"$out_unix/rules.txt"
# The rule each planted location is excluded by, in planted order ("" for none), as the
# report and the log print it (a name in lower case).
expected_rules=("$key32_rule" "$key64_rule" "" "$both_rule" "$key_rule" "${name_rule,,}"
  "$prefix_rule" "$file_rule" "" "$both_rule")

# The excluded locations: in the report with their rule, under their heading in the log,
# counted apart; with /clean left alone, marked "excluded".
agree() {  # <report> <log> <cleaned: yes/no> <detected word> <heading> <note format> <removed note>
  /usr/bin/python3 - "$1" "$2" "$3" "$4" "$5" "$6" "$7" "$WINEPREFIX/planted.txt" \
    "${expected_rules[@]}" <<'PY' || fail "report, log and rules disagree: $1"
import json, sys
report_path, log_path, cleaned, detected, heading, note, removed, planted_path = sys.argv[1:9]
rules = sys.argv[9:]
cleaned = cleaned == "yes"
report = json.load(open(report_path, encoding="utf-8"))
log = open(log_path, "rb").read().decode("utf-16-le").split("\r\n")
planted = [l.split("\t") for l in open(planted_path, encoding="utf-8").read().splitlines() if l]
ok = True
def check(cond, what):
    global ok
    if not cond:
        print(what, file=sys.stderr)
        ok = False
found = {}
for d in report["detections"]:
    for l in d["locations"]:
        found[(d["name"], l["location"], str(l.get("view", "-")))] = l
excluded = kept = 0
for (family, location, kind, view), rule in zip(planted, rules):
    l = found.get((family, location, view))
    check(l is not None, f"not reported: {family} {location} {view}")
    if l is None:
        continue
    check(l.get("excluded", "") == rule, f"{location} ({view}): excluded {l.get('excluded')!r}, not {rule!r}")
    want = ("excluded" if rule else "removed") if cleaned else None
    check(l["cleaning"] == want, f"{location} ({view}): cleaning {l['cleaning']}, not {want}")
    excluded += bool(rule)
    kept += not rule
f = report["found"]
check(f["objects"] == kept and f["excludedObjects"] == excluded, f"counters {f}")
# The log: the locations not excluded (after a cleaning with what became of them), then the
# heading and every excluded one with its rule.
start = log.index(next(l for l in log if l.startswith(heading)))
before, after = log[:start], log[start + 1:]
lines = [l for l in before if f" {detected}" in l]
want = [f"{loc} {detected}{fam}" + (removed if cleaned else "")
        for (fam, loc, kind, view), rule in zip(planted, rules) if not rule]
check(sorted(lines) == sorted(want), f"log lines {lines}\n  not {want}")
excluded_lines = [l for l in after if f" {detected}" in l]
want = [f"{loc} {detected}{fam}" + note.replace("%s", rule)
        for (fam, loc, kind, view), rule in zip(planted, rules) if rule]
check(sorted(excluded_lines) == sorted(want), f"excluded log lines {excluded_lines}\n  not {want}")
sys.exit(0 if ok else 1)
PY
}

scan /scan -d "/exclude=$out\\rules.txt" "/service=$service" "/report=$out\\found.json" \
  "/log=$out\\found.log"
expect_code 1 "planted traces, some excluded"
says '^exclusion rules: 7$' "the rules counted with -d"
says '^excluded: 8 objects found that the exclusion rules cover, left alone and not counted$' \
  "the summary's excluded line"
validate "$out_unix/found.json"
agree "$out_unix/found.json" "$out_unix/found.log" no "Detected: " \
  "Excluded by the administrator, never cleaned:" " (excluded: %s)" ""
grep -qx 'Cleaning: Off' <(iconv -f UTF-16LE -t UTF-8 "$out_unix/found.log" | tr -d '\r') ||
  fail "the log before a cleaning does not say Cleaning: Off"

# /clean removes what is not excluded and leaves the rest, in both views; the German log.
scan /clean "/exclude=$out\\rules.txt" "/service=$service" "/report=$out\\cleaned.json" \
  "/log=$out\\cleaned.log" -l=DEU
expect_code 3 "/clean with exclusions"
says '^cleaning: 2 removed, 0 scheduled for the next start, 0 left, 0 protected$' "the cleaning line"
validate "$out_unix/cleaned.json"
agree "$out_unix/cleaned.json" "$out_unix/cleaned.log" yes "Gefunden: " \
  "Vom Administrator ausgenommen, nie bereinigt:" " (ausgenommen: %s)" " (entfernt)"
grep -qx 'Bereinigung: Ein' <(iconv -f UTF-16LE -t UTF-8 "$out_unix/cleaned.log" | tr -d '\r') ||
  fail "the German log after a cleaning does not say Bereinigung: Ein"
wineserver -w
present() {  # <kind> <location> <view>
  local key=$2 value=()
  if [ "$1" = "registry value" ]; then
    key=${2%\\*}
    value=(/v "${2##*\\}")
  fi
  wine reg query "$key" "${value[@]}" "/reg:$3" >/dev/null 2>&1
}
for i in "${!planted[@]}"; do
  IFS=$'\t' read -r _ location kind view <<<"${planted[$i]}"
  [ "$view" = - ] && continue
  if [ -n "${expected_rules[$i]}" ]; then
    present "$kind" "$location" "$view" || fail "excluded $kind removed ($view-bit view): $location"
  else
    ! present "$kind" "$location" "$view" || fail "$kind left ($view-bit view): $location"
  fi
done
[ -e "${planted_unix[0]}" ] || fail "the excluded file was removed"

# Everything found is excluded now: exit code 0, and the English log of the cleaning says so.
scan /clean "/exclude=$out\\rules.txt" "/service=$service" "/report=$out\\all-excluded.json" \
  "/log=$out\\all-excluded.log"
expect_code 0 "everything found excluded"
validate "$out_unix/all-excluded.json"
iconv -f UTF-16LE -t UTF-8 "$out_unix/all-excluded.log" | tr -d '\r' >"$WINEPREFIX/all-excluded.txt"
grep -qx 'Cleaning: On' "$WINEPREFIX/all-excluded.txt" || fail "the English log after a cleaning"
[ "$(grep -c ' (excluded: ' "$WINEPREFIX/all-excluded.txt")" -eq 8 ] || fail "not eight excluded lines"
grep -q '"objects": 0,' "$out_unix/all-excluded.json" || fail "excluded objects counted"

# Digests: three copies of a test DLL (the second and third with bytes appended, so their
# digests differ), loaded by a running process, all three known to the service as malware;
# the first excluded by its SHA-1, the second by its MD5 (written in upper case). /clean
# leaves those two and schedules the third, which is in use, for the next start.
mkdir -p "$drive/digest"
cp "$test_dll" "$drive/digest/a.dll"
{ cat "$test_dll"; printf 'b'; } >"$drive/digest/b.dll"
{ cat "$test_dll"; printf 'cc'; } >"$drive/digest/c.dll"
for name in a b c; do
  "$lookupd" add --database "$database" "$(sha1sum <"$drive/digest/$name.dll" | cut -d' ' -f1)" \
    "Trojan.Win32.Digest${name^^}" >/dev/null
done
sha1_rule="sha1:$(sha1sum <"$drive/digest/a.dll" | cut -d' ' -f1)"  # lower case: printed in upper
md5_rule="md5:$(md5sum <"$drive/digest/b.dll" | cut -d' ' -f1 | tr '[:lower:]' '[:upper:]')"
printf '%s\n' "$sha1_rule" "$md5_rule" >"$out_unix/digests.txt"
wine "$module_host" - 'C:\digest\a.dll' 'C:\digest\b.dll' 'C:\digest\c.dll' \
  >"$WINEPREFIX/module-host.out" 2>&1 &
host=$!
for _ in $(seq 300); do
  grep -q ready "$WINEPREFIX/module-host.out" && break
  sleep 0.1
done
grep -q ready "$WINEPREFIX/module-host.out" || fail "the module host did not start: $(cat "$WINEPREFIX/module-host.out")"
scan /clean "/exclude=$out\\rules.txt" "/exclude=$out\\digests.txt" "/service=$service" \
  "/report=$out\\digests.json"
kill "$host" 2>/dev/null || true
expect_code 3 "modules excluded by their digests"
validate "$out_unix/digests.json"
/usr/bin/python3 - "$out_unix/digests.json" "sha1:$(tr "[:lower:]" "[:upper:]" <<<"${sha1_rule#sha1:}")" "${md5_rule,,}" <<'PY' || fail "digest exclusions: $(cat "$out_unix/digests.json")"
import json, sys
report = json.load(open(sys.argv[1], encoding="utf-8"))
got = {l["location"]: (d["name"], l.get("excluded"), l["cleaning"])
       for d in report["detections"] for l in d["locations"] if d["source"] == "lookup service"}
want = {"c:\\digest\\a.dll": ("trojan.win32.digesta", sys.argv[2], "excluded"),
        "c:\\digest\\b.dll": ("trojan.win32.digestb", sys.argv[3], "excluded"),
        "c:\\digest\\c.dll": ("trojan.win32.digestc", None, "scheduled")}
if got != want:
    print(f"{got}\n  not {want}", file=sys.stderr)
    sys.exit(1)
PY

# A rule that does not parse, in the file or the policy, a file that is not there: code 2,
# the line or entry named, nothing scanned.
printf 'name:a\r\n\r\nkey:HKLM\\Software\\Contoso\r\n' >"$out_unix/bad.txt"
scan /clean "/exclude=$out\\bad.txt"
expect_code 2 "a bad exclusion line"
says '^error: C:\\admin\\bad.txt, line 3: the key must begin with a long root name' "the line"
grep -q '^phase: ' <<<"$output" && fail "scanned with a bad exclusion line"
# %ProgramFiles% is the folder a 64-bit tool means, not the x86 one this 32-bit program gets
# (the message of a rule too long shows the expansion).
printf 'path:%%ProgramFiles%%\%s\r\n' "$(printf 'x%.0s' $(seq 250))" >"$out_unix/long.txt"
scan /scan "/exclude=$out\\long.txt"
expect_code 2 "a path rule too long"
says '^error: C:\\admin\\long.txt, line 1: the path is longer than 259 characters: C:\\Program Files\\xxx' \
  "%ProgramFiles% as a 64-bit tool means it"
policy_value /v Exclusions /t REG_MULTI_SZ /s '|' /d "name:a|sha1:123"
scan /scan
expect_code 2 "a bad policy rule"
says '^error: the policy value Exclusions, entry 2: ' "the entry"
no_policy
scan /scan "/exclude=$out\\missing.txt"
expect_code 2 "a missing exclusions file"
says '^error: cannot read the exclusions file C:\\admin\\missing.txt$' "the file"
echo "administration: service from each source, exclusions of each kind in both views, logs after cleaning as expected"
