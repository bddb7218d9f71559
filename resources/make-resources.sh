#!/usr/bin/env bash
# Draws the window's pictures with ImageMagick: the 32 x 32 window icon, the 44 x 44 save
# picture of the picture buttons, and the 32 x 32 pointing-hand cursor (hot spot at the
# fingertip, column 5, row 0). Run it again after changing a recipe; the results are kept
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

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    here=$(cd "$(dirname "$0")" && pwd)
    draw_save_button "$here/save.jpg" '#99b8f9' '#2f5597'

    convert -size 32x32 xc:none \
        -fill '#2f5597' -stroke '#1c2f57' -draw 'roundrectangle 1,1 30,30 6,6' \
        -stroke none -fill '#ffffff' -draw 'circle 16,11 16,6' \
        -draw 'path "M 6,27 C 6,17 26,17 26,27 Z"' \
        -fill '#99b8f9' -draw 'circle 24,22 24,18' \
        "PNG32:$here/icon.png"

    # The hand: index finger up from the hot spot, the palm below, black outline on white.
    convert -size 32x32 xc:none -fill white -stroke black -strokewidth 1 \
        -draw 'path "M 3.5,2.5 C 3.5,-0.5 7.5,-0.5 7.5,2.5 L 7.5,11.5 C 8,9.5 11,9.5 11.5,11.5 C 12,9.5 15,9.5 15.5,11.5 C 16,10 19,10 19.5,12.5 L 19.5,21.5 C 19.5,25.5 17.5,28.5 14.5,28.5 L 9.5,28.5 C 7.5,28.5 6.5,27.5 5.5,25.5 L 0.5,17.5 C -0.5,15.5 2,14 3.5,16 Z"' \
        -draw 'line 11.5,11.5 11.5,16' -draw 'line 15.5,11.5 15.5,16' \
        "PNG32:$here/hand.png"
fi
