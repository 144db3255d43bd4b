#!/usr/bin/env bash
# Runs one test command in a private copy of the template prefix, with its own wineserver,
# and optionally its own Xvfb display (1024 x 768 at 24 bits; VELMORA_SCREEN=640x480x24 in
# the environment gives another screen). The copy is removed when the command succeeds and
# kept for inspection when it fails.
#
#   run_in_prefix.sh [--display] [--prefix 64|32] <wine root> <name> <command> [arguments...]
#
# --prefix picks the template: the 64-bit one (the default, <wine root>/template) or the
# 32-bit one (<wine root>/template-32). The command finds which in VELMORA_WINE_PREFIX (64 or
# 32), for the expectations that differ between the two.
#
# The copy hard-links the two large DLL folders and the fonts (which Wine only reads) and copies
# everything else, the registry files above all, so no test changes the template.
set -uo pipefail
display=0
bits=64
while [ $# -gt 0 ]; do
  case "$1" in
    --display) display=1 ;;
    --prefix)
      bits=${2:-}
      shift
      ;;
    *) break ;;
  esac
  shift
done
root=$(realpath -m "$1")  # Wine needs an absolute prefix path
name=$2
shift 2
case "$bits" in
  64) template=$root/template arch=win64 ;;
  32) template=$root/template-32 arch=win32 ;;
  *)
    echo "run_in_prefix: no $bits-bit prefix" >&2
    exit 2
    ;;
esac
prefix=$root/prefixes/$name
if [ ! -f "$template/.velmora-template" ]; then
  echo "run_in_prefix: no template prefix at $template" >&2
  exit 1
fi

rm -rf "$prefix"
mkdir -p "$prefix"
(cd "$template" && find . -mindepth 1 -maxdepth 1 ! -name drive_c -exec cp -a {} "$prefix/" \;)
mkdir -p "$prefix/drive_c"
(cd "$template/drive_c" && find . -mindepth 1 -maxdepth 1 ! -name windows -exec cp -a {} "$prefix/drive_c/" \;)
mkdir -p "$prefix/drive_c/windows"
(cd "$template/drive_c/windows" && for entry in * .[!.]*; do
  [ -e "$entry" ] || continue
  case "$entry" in
    system32|syswow64|Fonts) cp -al "$entry" "$prefix/drive_c/windows/" ;;
    *) cp -a "$entry" "$prefix/drive_c/windows/" ;;
  esac
done)

export VELMORA_WINE_PREFIX=$bits
export WINEPREFIX=$prefix WINEARCH=$arch WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine takes the user's language and the ANSI code page from the locale: US English and
# Windows-1252 unless a test asks for another.
export LC_ALL=${VELMORA_WINE_LOCALE:-C.UTF-8}
unset DISPLAY
xvfb_pid=
if [ "$display" -eq 1 ]; then
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "${VELMORA_SCREEN:-1024x768x24}" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  xvfb_pid=$!
  read -r number <"$fifo"
  rm -f "$fifo"
  export DISPLAY=":$number"
fi

"$@"
rc=$?

wineserver -k >/dev/null 2>&1
wineserver -w >/dev/null 2>&1
if [ -n "$xvfb_pid" ]; then
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
fi
if [ "$rc" -eq 0 ]; then
  rm -rf "$prefix"
fi
exit "$rc"
