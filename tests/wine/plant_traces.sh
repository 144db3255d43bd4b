# Lays out, in the prefix of WINEPREFIX, locations taken from a trace database source: registry
# keys in either view, registry values, files under the folders of location tokens. Sourced by
# the tests and by scripts/scan --demo.
#
#   plant_shipped_traces <record text>   plants one location of each of nine families
#   plant_shipped_traces <record text> outside-windows
#                                        the same but the file in the Windows folder, which
#                                        the cleaning never touches
#   plant_windows_folder_file <record text>   that one file
#
# After it, `planted` holds one "family<TAB>location text<TAB>kind<TAB>view" line per planted
# location (family lower-cased as the scan reports it; kind "file", "registry key" or
# "registry value"; view 32, 64 or "-" for files) and `planted_unix` the Unix paths of the
# planted files. Failures go through `plant_fail`, which the caller may define.

planted=()
planted_unix=()
declare -A planted_families=()

plant_fail() {
  echo "plant traces: $*" >&2
  exit 1
}

# Sets `picked` to the first record matching a pattern whose family no earlier pick took, so
# that every planted location stands for a family of its own.
plant_pick() {  # <records> <pattern>
  local record family
  while IFS= read -r record; do
    family=${record#*|}
    family=${family%%|*}
    if [ -z "${planted_families[$family]:-}" ]; then
      planted_families[$family]=1
      picked=$record
      return 0
    fi
  done < <(grep -E "$2" "$1")
  plant_fail "no record for $2"
}

plant_reg() { wine reg add "$@" /f >/dev/null; }

# The view a key is found in is the one it was planted in where the two views differ
# (HKLM\SOFTWARE), and the program's own 32-bit view where they are shared.
plant_key() {  # <record> <view planted in> <view found in>
  local root subkey family
  IFS='|' read -r _ family root subkey _ <<<"$1"
  plant_reg "$root$subkey" "/reg:$2"
  planted+=("${family,,}	$root$subkey	registry key	$3")
}

plant_value() {  # <record>: planted in the 64-bit view, which Wine shares for these keys
  local family root subkey value
  IFS='|' read -r _ family root subkey value <<<"$1"
  plant_reg "$root$subkey" /v "$value" /d planted /reg:64
  planted+=("${family,,}	$root$subkey\\$value	registry value	32")
}

plant_token_value() {  # <registry key> <value name>: a location token's folder in this prefix
  wine reg query "$1" /v "$2" /reg:32 | tr -d '\r' | sed -n "s/^ *$2 *REG_SZ *//p"
}

plant_file() {  # <record> <folder of its token>
  local family path
  IFS='|' read -r _ family path <<<"$1"
  path="$2${path#*+}"
  local unix
  unix="$WINEPREFIX/drive_c/$(sed 's/^[Cc]://; s/\\/\//g' <<<"${path#?:\\}")"
  mkdir -p "$(dirname "$unix")"
  echo planted >"$unix"
  planted+=("${family,,}	$path	file	-")
  planted_unix+=("$unix")
}

plant_shipped_traces() {  # <record text>
  local records=$1
  local machine_chrome='^7\|[^|]*\|HKEY_LOCAL_MACHINE\|\\SOFTWARE\\Google\\Chrome\\Extensions\\[a-p]{32}\|$'
  plant_pick "$records" "$machine_chrome"
  plant_key "$picked" 32 32  # seen by the 32-bit program in its own view
  plant_pick "$records" "$machine_chrome"
  plant_key "$picked" 64 64  # only in the 64-bit view: found through the view rules
  plant_pick "$records" '^7\|[^|]*\|HKEY_CURRENT_USER\|\\Software\\Google\\Chrome\\Extensions\\'
  plant_key "$picked" 32 32
  plant_pick "$records" '^7\|[^|]*\|HKEY_LOCAL_MACHINE\|\\SOFTWARE\\Microsoft\\Edge\\Extensions\\'
  plant_key "$picked" 64 64
  plant_pick "$records" '^7\|[^|]*\|HKEY_CURRENT_USER\|\\Software\\Microsoft\\Edge\\Extensions\\'
  plant_key "$picked" 64 32
  plant_pick "$records" '^7\|Trojan\.[^|]*\|HKEY_LOCAL_MACHINE\|\\SYSTEM\\CurrentControlSet\\Services\\[^|]*\|$'
  plant_key "$picked" 64 32
  plant_pick "$records" '^7\|Trojan\.[^|]*\|HKEY_CURRENT_USER\|[^|]*\|[^|]+$'
  plant_value "$picked"
  local shell_folders='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders'
  plant_pick "$records" '^6\|Trojan\.[^|]*\|appdata\+'
  plant_file "$picked" "$(plant_token_value "$shell_folders" AppData)"
  [ "${2:-}" = outside-windows ] || plant_windows_folder_file "$records"
  wineserver -w
}

plant_windows_folder_file() {  # <record text>
  plant_pick "$1" '^6\|Trojan\.[^|]*\|systemroot\+\\[^\\]*$'
  plant_file "$picked" "$(plant_token_value 'HKLM\Software\Microsoft\Windows NT\CurrentVersion' SystemRoot)"
}
