#!/usr/bin/env bash
# Makes a template Wine prefix of one test run: 64-bit (WOW64, so the 32-bit and 64-bit
# registry views really differ) or 32-bit (one view, no redirection, as on 32-bit Windows),
# Tahoma and the other Wine fonts in its Fonts folder, a Chinese font linked behind Tahoma, no
# window-manager stalls, no Mono or Gecko, and sealed from the host's home folder. Tests never
# use it directly: run_in_prefix.sh gives each test a copy.
#
#   make_template.sh <template folder> [64 | 32]
set -euo pipefail
template=$(realpath -m "$1")  # Wine needs an absolute prefix path
bits=${2:-64}
case "$bits" in
  64) arch=win64 ;;
  32) arch=win32 ;;
  *)
    echo "make_template: no $bits-bit prefix" >&2
    exit 2
    ;;
esac
if [ -f "$template/.velmora-template" ]; then
  exit 0
fi
rm -rf "$template"
mkdir -p "$(dirname "$template")"

export WINEPREFIX=$template WINEARCH=$arch WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
wineboot -i >/dev/null 2>&1
wineserver -w

cp /usr/share/wine/fonts/*.ttf "$template/drive_c/windows/Fonts/"
# Tahoma has no Chinese glyphs, and Wine's own links behind it name Windows fonts that are not
# here: the Chinese pages would show boxes. WenQuanYi Micro Hei (fonts-wqy-microhei) goes into
# the prefix and is linked behind the faces the skin and the dialogs draw with (Wine looks a
# bold face up by its full name).
cjk_font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
if [ ! -f "$cjk_font" ]; then
  echo "make_template: $cjk_font missing (scripts/setup installs fonts-wqy-microhei)" >&2
  exit 1
fi
cp "$cjk_font" "$template/drive_c/windows/Fonts/"
for face in Tahoma "Tahoma Bold" "Microsoft Sans Serif"; do
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v "$face" \
    /t REG_MULTI_SZ /d "wqy-microhei.ttc,WenQuanYi Micro Hei" /f "/reg:$bits" >/dev/null
done
# Hidden windows stall for 2 s each without a window manager unless Wine manages none.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f "/reg:$bits" >/dev/null
# An empty override disables the DLL: no installer prompt for .NET or HTML support.
for dll in mscoree mshtml; do
  wine reg add 'HKCU\Software\Wine\DllOverrides' /v "$dll" /d "" /f "/reg:$bits" >/dev/null
done
wineserver -w

# Sealing. Wine links the profile's Desktop, Documents, Downloads, Music, Pictures, Videos and
# Templates to the Unix home folder (or its XDG folders), so a test saving a file "in
# Documents" or removing one "from the Desktop" would do it on the host. Every link in the
# profiles becomes an empty folder of the prefix's own; Wine keeps a real folder as it is when
# it updates the prefix.
while IFS= read -r -d '' link; do
  rm "$link"
  mkdir "$link"
done < <(find "$template/drive_c/users" -type l -print0)
# Drives other than C: and Z: are host folders or devices Wine found (a CD, a mount point):
# gone. Z: (the Unix root) stays: the test programs, the program under test and the fixtures
# are run and read by their paths in the build tree, which Wine reaches only through Z:. No
# folder of the profile or of Windows lies on it (profile_folders_test.sh checks that). The
# com and lpt entries are the host's serial and parallel ports; Wine makes them again at every
# start, and nothing here opens a port.
for entry in "$template/dosdevices"/*; do
  case "$(basename "$entry")" in
    c: | z: | com[0-9]* | lpt[0-9]*) ;;
    *) rm -f "$entry" ;;
  esac
done
# Anything still pointing outside the prefix from drive C: is a Wine change this script does
# not know yet: fail rather than hand tests a leaking prefix.
leaks=$(find "$template/drive_c" -type l -exec sh -c '
  for link; do
    case "$(realpath -m "$link")/" in "$0"/*) ;; *) printf "%s\n" "$link" ;; esac
  done' "$template" {} +)
if [ -n "$leaks" ]; then
  printf 'make_template: links leaving the prefix:\n%s\n' "$leaks" >&2
  exit 1
fi
touch "$template/.velmora-template"
