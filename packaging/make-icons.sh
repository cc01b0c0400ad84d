#!/bin/sh
# Draws the application icon, the seal of resources/lunaveil.png (a white 梦 cut into cinnabar), at each size
# a desktop asks for, so that large sizes stay sharp instead of being scaled up from the 64-pixel art. Writes
# OUTDIR/SIZExSIZE/apps/lunaveil.png for the hicolor theme. Needs ImageMagick and the Noto Serif CJK SC font.
# Usage: make-icons.sh OUTDIR SIZE...
set -eu
out=${1:?usage: make-icons.sh OUTDIR SIZE...}
shift
for size in "$@"; do
    mkdir -p "$out/${size}x${size}/apps"
    # The 64-pixel design's proportions: a 2-pixel margin, corners of radius 6 and a 46-point character.
    awk -v s="$size" 'BEGIN { m = s * 2 / 64; printf "%.2f %.2f %.2f %.2f\n", m, s - 1 - m, s * 6 / 64, s * 46 / 64 }' |
        while read -r margin far radius points; do
            convert -size "${size}x${size}" xc:none -fill '#a8322b' \
                -draw "roundrectangle $margin,$margin $far,$far $radius,$radius" \
                -font Noto-Serif-CJK-SC-Bold -pointsize "$points" -fill '#f6efe2' -gravity center \
                -annotate "+0+$(awk -v s="$size" 'BEGIN { printf "%d", s / 64 + 0.5 }')" '梦' \
                -depth 8 -strip -define png:color-type=6 "$out/${size}x${size}/apps/lunaveil.png"
        done
done
