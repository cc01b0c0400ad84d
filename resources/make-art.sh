#!/usr/bin/env bash
# Draws the banner (banner.jpg, 919 x 130, baseline JPEG), the application icon (lunaveil.png, 64 x 64, RGBA) and
# the scroll-bar arrows (9 x 9, RGBA) with ImageMagick, each once as it stands and once at twice the size
# (name@2x), which Qt picks on a screen scaled 1.5x or more. The results are committed; run this again only to
# change the art.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

serif=Noto-Serif-CJK-SC
serif_bold=Noto-Serif-CJK-SC-Bold

# Everything below is laid out in the 1x coordinates; s scales it.
draw_art() { # scale suffix
    local s=$1 suffix=$2
    local w=$((919 * s)) h=$((130 * s))
    px() { echo $(($1 * s)); }

    # Rice paper: a warm ground with faint fibres.
    convert -size ${h}x${w} gradient:'#f7f1e4'-'#e9ddc5' -rotate -90 \
        \( -size ${w}x${h} xc: -seed 1010 +noise Random -channel G -separate +channel -blur 0x$((8 * s / 10)).$((8 * s % 10)) \
        +level 46%,54% \) -compose SoftLight -composite "$work/paper.png"

    # Ink-wash hills on the right, far ones pale, near ones darker, each blurred like wet ink.
    hills() { # colour opacity blur points
        convert -size ${w}x${h} xc:none -fill "$1" -draw "scale $s,$s polygon $4" \
            -channel A -evaluate multiply "$2" +channel -blur 0x"$(echo "$3 * $s" | bc)" "$work/h.png"
        convert "$work/paper.png" "$work/h.png" -compose Over -composite "$work/paper.png"
    }
    hills '#8c8f8a' 0.35 4 "430,130 500,92 560,104 610,70 660,88 700,58 760,84 810,66 870,90 919,80 919,130"
    hills '#5f6661' 0.45 2.5 "520,130 580,106 640,112 690,90 740,104 790,84 850,108 919,98 919,130"
    hills '#3a3f3c' 0.55 1.5 "640,130 700,118 760,122 820,108 880,120 919,114 919,130"

    # A pale moon behind a thin band of cloud.
    convert -size ${w}x${h} xc:none -fill '#fbf7ec' -draw "scale $s,$s circle 812,42 812,14" \
        \( +clone -blur 0x$(px 10) -channel A -evaluate multiply 0.7 +channel \) -compose DstOver -composite \
        "$work/moon.png"
    convert -size ${w}x${h} xc:none -fill '#d9d2c3' -draw "scale $s,$s roundrectangle 700,44 919,52 4,4" \
        -draw "scale $s,$s roundrectangle 740,56 900,61 3,3" -channel A -evaluate multiply 0.75 +channel \
        -blur 0x$(px 2) "$work/cloud.png"
    convert "$work/paper.png" "$work/moon.png" -compose Over -composite "$work/cloud.png" -compose Over \
        -composite "$work/paper.png"

    # The seal: white 梦 cut into cinnabar.
    convert -size $(px 64)x$(px 64) xc:none -fill '#a8322b' -draw "scale $s,$s roundrectangle 2,2 61,61 6,6" \
        -font "$serif_bold" -pointsize $(px 46) -fill '#f6efe2' -gravity center -annotate +0+$(px 1) '梦' \
        "$work/seal.png"

    # Title and line of text in ink.
    convert "$work/paper.png" \
        "$work/seal.png" -geometry +$(px 44)+$(px 33) -compose Over -composite \
        -font "$serif_bold" -pointsize $(px 40) -fill '#2f2a25' -annotate +$(px 132)+$(px 72) '解梦辞典' \
        -font "$serif" -pointsize $(px 15) -fill '#6b5d4b' -annotate +$(px 135)+$(px 103) \
        'Lunaveil · 梦境释义 · 古今通览' \
        -fill '#b8a98b' -draw "scale $s,$s rectangle 0,127 918,127.99" \
        -fill '#d8ccb3' -draw "scale $s,$s rectangle 0,128 918,129.99" \
        -strip -sampling-factor 2x2 -interlace none -quality 90 "banner$suffix.jpg"

    # Icon: the seal alone, with alpha.
    convert "$work/seal.png" -depth 8 -strip -define png:color-type=6 "lunaveil$suffix.png"
    # Scroll-bar arrows in ink, with alpha.
    arrow() {
        convert -size $(px 9)x$(px 9) xc:none -fill '#5a4e40' -draw "scale $s,$s polygon $2" -depth 8 -strip \
            "arrow-$1$suffix.png"
    }
    arrow up "4,2 8,6 0,6"
    arrow down "0,2 8,2 4,6"
    arrow left "2,4 6,0 6,8"
    arrow right "2,0 6,4 2,8"
}

draw_art 1 ""
draw_art 2 "@2x"
identify banner*.jpg lunaveil*.png arrow-*.png
