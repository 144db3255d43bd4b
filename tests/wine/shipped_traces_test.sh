#!/usr/bin/env bash
# The shipped database in this prefix (its own copy, made by run_in_prefix.sh): a scan of the
# clean prefix reports no detection; then locations taken from the database itself are laid
# out (extension keys in the 32-bit and the 64-bit registry view, for both browsers, machine
# and user; files and registry entries of named families) and each is reported under its
# family name, and nothing else is.
#
#   shipped_traces_test.sh <program> <record text>
set -euo pipefail
program=$1
records=$2
drive=$WINEPREFIX/drive_c

scan() { wine "$program" /scan | tr -d '\r'; }
fail() {
  echo "shipped traces: $*" >&2
  exit 1
}

report=$(scan)
grep -q '^trace records: ' <<<"$report" || fail "no trace phase in the report: $report"
if grep -q '^detection: ' <<<"$report"; then
  grep -A2 '^detection: ' <<<"$report" >&2
  fail "the clean prefix has detections"
fi

# Sets `picked` to the first record matching a pattern whose family no earlier pick took, so
# that every planted location stands for a family of its own.
declare -A taken=()
picked=
pick() {
  local record family
  while IFS= read -r record; do
    family=${record#*|}
    family=${family%%|*}
    if [ -z "${taken[$family]:-}" ]; then
      taken[$family]=1
      picked=$record
      return 0
    fi
  done < <(grep -E "$1" "$records")
  fail "no record for $1"
}

expected=()  # "family<TAB>location text", one per planted location
reg() { wine reg add "$@" /f >/dev/null; }
plant_key() {  # <record> <view>
  local rest root subkey family
  IFS='|' read -r _ family root subkey _ <<<"$1"
  reg "$root$subkey" "/reg:$2"
  expected+=("${family,,}	$root$subkey")
}
plant_value() {  # <record>
  local family root subkey value
  IFS='|' read -r _ family root subkey value <<<"$1"
  reg "$root$subkey" /v "$value" /d planted /reg:64
  expected+=("${family,,}	$root$subkey\\$value")
}
token_value() {  # <registry key> <value name>: a location token's folder in this prefix
  wine reg query "$1" /v "$2" /reg:32 | tr -d '\r' | sed -n "s/^ *$2 *REG_SZ *//p"
}
plant_file() {  # <record> <folder of its token>
  local family path
  IFS='|' read -r _ family path <<<"$1"
  path="$2${path#*+}"
  local unix="$drive/$(sed 's/^[Cc]://; s/\\/\//g' <<<"${path#?:\\}")"
  mkdir -p "$(dirname "$unix")"
  echo planted >"$unix"
  expected+=("${family,,}	$path")
}

machine_chrome='^7\|[^|]*\|HKEY_LOCAL_MACHINE\|\\SOFTWARE\\Google\\Chrome\\Extensions\\[a-p]{32}\|$'
pick "$machine_chrome"
plant_key "$picked" 32  # seen by the 32-bit program in its own view
pick "$machine_chrome"
plant_key "$picked" 64  # only in the 64-bit view: found through the view rules
pick '^7\|[^|]*\|HKEY_CURRENT_USER\|\\Software\\Google\\Chrome\\Extensions\\'
plant_key "$picked" 32
pick '^7\|[^|]*\|HKEY_LOCAL_MACHINE\|\\SOFTWARE\\Microsoft\\Edge\\Extensions\\'
plant_key "$picked" 64
pick '^7\|[^|]*\|HKEY_CURRENT_USER\|\\Software\\Microsoft\\Edge\\Extensions\\'
plant_key "$picked" 64
pick '^7\|Trojan\.[^|]*\|HKEY_LOCAL_MACHINE\|\\SYSTEM\\CurrentControlSet\\Services\\[^|]*\|$'
plant_key "$picked" 64
pick '^7\|Trojan\.[^|]*\|HKEY_CURRENT_USER\|[^|]*\|[^|]+$'
plant_value "$picked"
shell_folders='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders'
pick '^6\|Trojan\.[^|]*\|appdata\+'
plant_file "$picked" "$(token_value "$shell_folders" AppData)"
pick '^6\|Trojan\.[^|]*\|systemroot\+\\[^\\]*$'
plant_file "$picked" "$(token_value 'HKLM\Software\Microsoft\Windows NT\CurrentVersion' SystemRoot)"
wineserver -w

report=$(scan)
# The report lists "detection: <name>" and below it the locations, indented by two spaces.
found=$(awk '/^detection: / { name = substr($0, 12); next }
             /^  / && name != "" { print name "\t" substr($0, 3) }' <<<"$report" | sort -u)
want=$(printf '%s\n' "${expected[@]}" | sort -u)
if ! diff -u <(printf '%s\n' "$want") <(printf '%s\n' "$found"); then
  printf '%s\n' "$report" >&2
  fail "planted locations not reported as expected"
fi
echo "shipped traces: clean prefix clean, ${#expected[@]} planted locations found"
