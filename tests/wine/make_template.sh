#!/usr/bin/env bash
# Makes the template Wine prefix of one test run: 64-bit (WOW64, so the 32-bit and 64-bit
# registry views really differ), Tahoma and the other Wine fonts in its Fonts folder, no
# window-manager stalls, no Mono or Gecko. Tests never use it directly: run_in_prefix.sh
# gives each test a copy.
#
#   make_template.sh <template folder>
set -euo pipefail
template=$(realpath -m "$1")  # Wine needs an absolute prefix path
if [ -f "$template/.velmora-template" ]; then
  exit 0
fi
rm -rf "$template"
mkdir -p "$(dirname "$template")"

export WINEPREFIX=$template WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
wineboot -i >/dev/null 2>&1
wineserver -w

cp /usr/share/wine/fonts/*.ttf "$template/drive_c/windows/Fonts/"
# Hidden windows stall for 2 s each without a window manager unless Wine manages none.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f /reg:64 >/dev/null
# An empty override disables the DLL: no installer prompt for .NET or HTML support.
for dll in mscoree mshtml; do
  wine reg add 'HKCU\Software\Wine\DllOverrides' /v "$dll" /d "" /f /reg:64 >/dev/null
done
wineserver -w
touch "$template/.velmora-template"
