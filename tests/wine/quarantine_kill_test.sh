#!/usr/bin/env bash
# A cleaning run killed at a handful of moments: each time, every planted location is either
# untouched or saved and removed, judged from outside (the registry files and the quarantine
# on disk); then /restore=all puts everything back.
#
#   quarantine_kill_test.sh <program> <records>
set -euo pipefail
program=$1
records=$2
here=$(cd "$(dirname "$0")" && pwd)
drive=$WINEPREFIX/drive_c
quarantine=$drive/ProgramData/Quintaro/Velmora/Quarantine

plant() {
  local reg=$WINEPREFIX/plant.reg
  {
    printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\VelmoraKill\\Values]\n'
    for i in $(seq -f '%03g' 60); do printf '"V%s"="value %s"\n' "$i" "$i"; done
    for i in $(seq -f '%03g' 30); do
      printf '\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\VelmoraKill\\Keys\\K%s]\n"Data"=dword:%08x\n' "$i" "$((10#$i))"
      printf '\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\VelmoraKill\\Keys\\K%s\\Sub]\n"Deep"="deep"\n' "$i"
    done
  } >"$reg"
  wine reg import 'Z:'"${reg//\//\\}" /reg:32 >/dev/null 2>&1
  mkdir -p "$drive/velmora-kill"
  for i in $(seq -f '%03g' 30); do
    head -c 20000 /dev/urandom >"$drive/velmora-kill/f$i.dll"
  done
}

# Delays after the cleaning phase begins, in seconds: at once, early, mid-way, late, and past
# the end (a run that completes).
delays=(0 0.02 0.1 0.3 3)
round=0
for delay in "${delays[@]}"; do
  round=$((round + 1))
  rm -rf "$quarantine"
  plant
  wineserver -w
  out=$WINEPREFIX/clean-$round.out
  wine "$program" /clean >"$out" 2>&1 &
  pid=$!
  for _ in $(seq 1200); do
    grep -q 'phase: cleaning' "$out" && break
    sleep 0.05
  done
  grep -q 'phase: cleaning' "$out" || {
    cat "$out" >&2
    echo "kill test: the cleaning never began" >&2
    exit 1
  }
  sleep "$delay"
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  # The server writes the registry files when the last process is gone.
  wineserver -w
  echo "round $round (killed ${delay} s into the cleaning):"
  python3 "$here/quarantine_kill_check.py" "$WINEPREFIX" "$records"
  # A location saved but still there (killed between the copy and the removal) is there as
  # saved: it counts as put back.
  if ! wine "$program" /restore=all >"$WINEPREFIX/restore-$round.out" 2>&1; then
    cat "$WINEPREFIX/restore-$round.out" >&2
    echo "kill test: the restore did not put back everything" >&2
    exit 1
  fi
  wineserver -w
  python3 "$here/quarantine_kill_check.py" "$WINEPREFIX" "$records" --all-present
done
echo "kill test: consistent after ${#delays[@]} kills, and everything restored"

# Last, a whole run over entries in both registry views: each copy is removed in the view it
# was found in, the decoys beside them stay, and the restore brings both copies back.
for view in 32 64; do
  wine reg add 'HKLM\SOFTWARE\VelmoraKill\Views' /v Toolbar /d "bad $view" /f /reg:$view >/dev/null
  wine reg add 'HKLM\SOFTWARE\VelmoraKill\Views' /v Decoy /d "good $view" /f /reg:$view >/dev/null
  wine reg add 'HKLM\SOFTWARE\VelmoraKill\ViewsKey\Sub' /v Deep /d "$view" /f /reg:$view >/dev/null
  wine reg add 'HKLM\SOFTWARE\VelmoraKill\ViewsDecoy' /v Keep /d "$view" /f /reg:$view >/dev/null
done
rm -rf "$quarantine"
wineserver -w
code=0
wine "$program" /clean >"$WINEPREFIX/views.out" 2>&1 || code=$?
wineserver -w
views() {
  python3 - "$WINEPREFIX/system.reg" "$1" <<'PY'
import re, sys
keys, current = {}, None
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    header = re.match(r"^\[(.*)\] \d+", line)
    if header:
        current = header.group(1).replace("\\\\", "\\").lower()
        keys[current] = set()
    elif current is not None and re.match(r'^"([^"]*)"=', line):
        keys[current].add(re.match(r'^"([^"]*)"=', line).group(1).lower())
failures = []
for branch in ("software\\velmorakill", "software\\wow6432node\\velmorakill"):
    values = keys.get(branch + "\\views", set())
    wanted_bad = sys.argv[2] == "restored"
    if ("toolbar" in values) != wanted_bad:
        failures.append(f"{branch}\\Views\\Toolbar: {'missing' if wanted_bad else 'still there'}")
    if "decoy" not in values:
        failures.append(f"{branch}\\Views\\Decoy went")
    if ((branch + "\\viewskey\\sub") in keys) != wanted_bad:
        failures.append(f"{branch}\\ViewsKey: {'missing' if wanted_bad else 'still there'}")
    if (branch + "\\viewsdecoy") not in keys:
        failures.append(f"{branch}\\ViewsDecoy went")
print("\n".join(failures) or f"both views {sys.argv[2]}")
sys.exit(1 if failures else 0)
PY
}
if [ "$code" -ne 3 ] || ! views cleaned; then
  cat "$WINEPREFIX/views.out" >&2
  echo "kill test: the cleaning over both views ended with $code" >&2
  exit 1
fi
wine "$program" /restore=all >"$WINEPREFIX/views-restore.out" 2>&1 || {
  cat "$WINEPREFIX/views-restore.out" >&2
  exit 1
}
wineserver -w
views restored
