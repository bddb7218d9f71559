#!/usr/bin/env bash
# Draws the program's pictures: the icon (a scalable SVG, rendered by rsvg-convert to PNGs of
# 16, 32, 48, 64, 128 and 256 pixels; the 32-pixel one, icon.png, is also the window icon),
# and with ImageMagick the 44 x 44 save picture of the picture buttons and the 32 x 32
# pointing-hand cursor (hot spot at the fingertip, column 5, row 0). Run it again after
# changing a recipe (`scripts/setup.sh resources` installs the tools); the results are kept
# in this folder. scripts/make-demo.sh uses draw_save_button for the demo skin images.
set -euo pipefail

# draw_save_button OUT BACKGROUND BODY [lit]: a floppy-disk save symbol on BACKGROUND.
draw_save_button() {
    local out=$1 background=$2 body=$3 lit=${4:-}
    local glow=()
    if [ -n "$lit" ]; then
        glow=(-fill '#f5f8ff' -stroke '#ffffff' -strokewidth 1 -draw 'roundrectangle 1,1 42,42 8,8')
    fi
    convert -size 44x44 "xc:$background" "${glow[@]}" \
        -stroke '#1c2f57' -strokewidth 1 -fill "$body" -draw 'path "M 8,7 L 32,7 L 37,12 L 37,37 L 8,37 Z"' \
        -stroke none -fill '#e9eef8' -draw 'rectangle 13,8 29,17' \
        -fill "$body" -draw 'rectangle 24,10 27,15' \
        -fill '#ffffff' -draw 'rectangle 12,23 33,36' \
        -stroke '#9fb0d0' -strokewidth 1 -draw 'line 15,27 30,27' -draw 'line 15,31 30,31' \
        -quality 95 "$out"
}

# draw_icon OUT.svg: the program's icon, a person on a blue tile with a light badge. It is
# drawn on a 32-unit grid, edges on whole or half units, so that it stays sharp at 32 pixels
# and their multiples.
draw_icon() {
    cat >"$1" <<'SVG'
<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
  <defs>
    <linearGradient id="tile" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#3d69b5"/>
      <stop offset="1" stop-color="#284a87"/>
    </linearGradient>
  </defs>
  <rect x="1.5" y="1.5" width="29" height="29" rx="5.5" fill="url(#tile)" stroke="#1c2f57"/>
  <circle cx="16" cy="11.5" r="5" fill="#ffffff"/>
  <path d="M 6,28 C 6,18 26,18 26,28 Z" fill="#ffffff"/>
  <circle cx="24" cy="23" r="4.5" fill="#99b8f9" stroke="#2f5597"/>
</svg>
SVG
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    here=$(cd "$(dirname "$0")" && pwd)
    draw_save_button "$here/save.jpg" '#99b8f9' '#2f5597'

    # The icon's PNG renderings, for the icon theme; the 32-pixel one is icon.png.
    draw_icon "$here/icon.svg"
    for size in 16 32 48 64 128 256; do
        png="$here/icon-$size.png"
        [ "$size" = 32 ] && png="$here/icon.png"
        rsvg-convert --width "$size" --height "$size" --output "$png" "$here/icon.svg"
    done

    # The hand: index finger up from the hot spot, the palm below, black outline on white.
    convert -size 32x32 xc:none -fill white -stroke black -strokewidth 1 \
        -draw 'path "M 3.5,2.5 C 3.5,-0.5 7.5,-0.5 7.5,2.5 L 7.5,11.5 C 8,9.5 11,9.5 11.5,11.5 C 12,9.5 15,9.5 15.5,11.5 C 16,10 19,10 19.5,12.5 L 19.5,21.5 C 19.5,25.5 17.5,28.5 14.5,28.5 L 9.5,28.5 C 7.5,28.5 6.5,27.5 5.5,25.5 L 0.5,17.5 C -0.5,15.5 2,14 3.5,16 Z"' \
        -draw 'line 11.5,11.5 11.5,16' -draw 'line 15.5,11.5 15.5,16' \
        -define png:exclude-chunks=date,time "PNG32:$here/hand.png"
fi
