#!/usr/bin/env bash
# Draws the banner (banner.jpg, 919 x 130, baseline JPEG) and the application icon (lunaveil.png, 64 x 64, RGBA)
# with ImageMagick. The results are committed; run this again only to change the art.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

serif=Noto-Serif-CJK-SC
serif_bold=Noto-Serif-CJK-SC-Bold

# Rice paper: a warm ground with faint fibres.
convert -size 130x919 gradient:'#f7f1e4'-'#e9ddc5' -rotate -90 \
    \( -size 919x130 xc: -seed 1010 +noise Random -channel G -separate +channel -blur 0x0.8 +level 46%,54% \) \
    -compose SoftLight -composite "$work/paper.png"

# Ink-wash hills on the right, far ones pale, near ones darker, each blurred like wet ink.
hills() { # colour opacity blur points
    convert -size 919x130 xc:none -fill "$1" -draw "polygon $4" -channel A -evaluate multiply "$2" +channel \
        -blur 0x"$3" "$work/h.png"
    convert "$work/paper.png" "$work/h.png" -compose Over -composite "$work/paper.png"
}
hills '#8c8f8a' 0.35 4 "430,130 500,92 560,104 610,70 660,88 700,58 760,84 810,66 870,90 919,80 919,130"
hills '#5f6661' 0.45 2.5 "520,130 580,106 640,112 690,90 740,104 790,84 850,108 919,98 919,130"
hills '#3a3f3c' 0.55 1.5 "640,130 700,118 760,122 820,108 880,120 919,114 919,130"

# A pale moon behind a thin band of cloud.
convert -size 919x130 xc:none -fill '#fbf7ec' -draw "circle 812,42 812,14" \
    \( +clone -blur 0x10 -channel A -evaluate multiply 0.7 +channel \) -compose DstOver -composite "$work/moon.png"
convert -size 919x130 xc:none -fill '#d9d2c3' -draw "roundrectangle 700,44 919,52 4,4" \
    -draw "roundrectangle 740,56 900,61 3,3" -channel A -evaluate multiply 0.75 +channel -blur 0x2 "$work/cloud.png"
convert "$work/paper.png" "$work/moon.png" -compose Over -composite "$work/cloud.png" -compose Over -composite \
    "$work/paper.png"

# The seal: white 梦 cut into cinnabar.
convert -size 64x64 xc:none -fill '#a8322b' -draw "roundrectangle 2,2 61,61 6,6" \
    -font "$serif_bold" -pointsize 46 -fill '#f6efe2' -gravity center -annotate +0+1 '梦' "$work/seal.png"

# Title and line of text in ink.
convert "$work/paper.png" \
    "$work/seal.png" -geometry +44+33 -compose Over -composite \
    -font "$serif_bold" -pointsize 40 -fill '#2f2a25' -annotate +132+72 '解梦辞典' \
    -font "$serif" -pointsize 15 -fill '#6b5d4b' -annotate +135+103 'Lunaveil · 梦境释义 · 古今通览' \
    -fill '#b8a98b' -draw "rectangle 0,127 918,127" -fill '#d8ccb3' -draw "rectangle 0,128 918,129" \
    -strip -sampling-factor 2x2 -interlace none -quality 90 banner.jpg

# Icon: the seal alone, 64 x 64 with alpha.
convert "$work/seal.png" -depth 8 -strip -define png:color-type=6 lunaveil.png
# Scroll-bar arrows in ink, 9 x 9 with alpha.
arrow() { convert -size 9x9 xc:none -fill '#5a4e40' -draw "polygon $2" -depth 8 -strip "arrow-$1.png"; }
arrow up "4,2 8,6 0,6"
arrow down "0,2 8,2 4,6"
arrow left "2,4 6,0 6,8"
arrow right "2,0 6,4 2,8"

identify banner.jpg lunaveil.png arrow-*.png
