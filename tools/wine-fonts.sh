#!/usr/bin/env bash
# Puts Wine's own fonts (the fonts-wine package: Tahoma for the dialogs and
# menus, Marlett for the glyphs of the caption buttons, the bitmap system
# fonts) into the Wine
# prefix's Fonts folder. Wine 8 as Debian builds it does not load them from
# /usr/share/wine/fonts, where the package puts them, but it loads what the
# prefix's Fonts folder holds; without them every window draws its
# minimise, maximise and close buttons as the letters "0 1 r". Only missing
# files are copied.
#   bash tools/wine-fonts.sh BUILD_DIR
set -euo pipefail

source "$(dirname "$0")/wine-env.sh" "$1"
prefix="$WINEPREFIX"
source_dir=/usr/share/wine/fonts
fonts="$prefix/drive_c/windows/Fonts"
if [ ! -d "$source_dir" ] || [ ! -d "$fonts" ]; then
  exit 0
fi
for font in "$source_dir"/*; do
  [ -e "$font" ] || continue
  [ -e "$fonts/$(basename "$font")" ] || cp "$font" "$fonts/"
done
