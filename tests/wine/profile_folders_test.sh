#!/usr/bin/env bash
# The prefix is sealed from the host: every folder its shell knows (the user's Desktop,
# Documents, Downloads and the rest, every known folder, the Shell Folders values, the folder
# variables) resolves, links followed on the Unix side, to a place inside the prefix; no link
# in drive C: leaves it; the only drives are C: and Z:.
#
#   profile_folders_test.sh <velmora_profile_folders.exe>
set -euo pipefail
program=$1
prefix=$(realpath "$WINEPREFIX")
failed=0
fail() {
  printf 'profile folders: %s\n' "$*" >&2
  failed=1
}

listing=$(wine "$program" | tr -d '\r')
names=()
paths=()
while IFS=$'\t' read -r name path; do
  [ "$name" = error ] && fail "$path"
  names+=("$name")
  paths+=("$path")
done <<<"$listing"

# A listing without the folders tests write to would pass for the wrong reason.
for required in Desktop Documents Downloads Music Pictures Videos Templates Favorites \
  RoamingAppData LocalAppData Profile PublicDocuments '%TEMP%' '%USERPROFILE%' \
  'HKCU Shell Folders Personal' 'HKCU User Shell Folders Desktop'; do
  found=0
  for name in "${names[@]}"; do
    [ "$name" = "$required" ] && found=1
  done
  [ "$found" -eq 1 ] || fail "no path for $required"
done
if [ "${#names[@]}" -lt 40 ]; then
  fail "only ${#names[@]} folders listed"
fi

mapfile -t unix_paths < <(wine winepath.exe -u "${paths[@]}" 2>/dev/null | tr -d '\r')
if [ "${#unix_paths[@]}" -ne "${#paths[@]}" ]; then
  fail "winepath gave ${#unix_paths[@]} paths for ${#paths[@]}"
else
  for i in "${!paths[@]}"; do
    resolved=$(realpath -m "${unix_paths[$i]}")
    case "$resolved/" in
      "$prefix"/*) ;;
      *) fail "${names[$i]} (${paths[$i]}) resolves to $resolved, outside the prefix" ;;
    esac
  done
fi

while IFS= read -r -d '' link; do
  case "$(realpath -m "$link")/" in
    "$prefix"/*) ;;
    *) fail "link $link leads to $(readlink "$link")" ;;
  esac
done < <(find "$prefix/drive_c" -type l -print0)

for entry in "$prefix/dosdevices"/*; do
  case "$(basename "$entry")" in
    c: | z: | com[0-9]* | lpt[0-9]*) ;;
    *) fail "drive $(basename "$entry") leads to $(readlink "$entry")" ;;
  esac
done

if [ "$failed" -ne 0 ]; then
  exit 1
fi
echo "profile folders: ${#names[@]} folders, all inside the prefix"
