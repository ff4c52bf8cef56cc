#!/usr/bin/env bash
# Draws the five 75x28 button faces into resources/bitmaps, and their 150x56
# twins (<name>@2x.bmp) that Qt uses on screens at 200 % scale. Run by hand
# after changing a picture; the results are committed. Needs ImageMagick and
# a CJK font (fonts-wqy-microhei). The program icon comes from its SVG source
# (scripts/make_icons.sh).
set -euo pipefail
cd "$(dirname "$0")/../resources"
IM=${IM:-convert-im6.q16}
FONT=${FONT:-/usr/share/fonts/truetype/wqy/wqy-microhei.ttc}

face() {  # scale file text top-colour bottom-colour point-size
  local s=$1
  "$IM" -size $((75 * s))x$((28 * s)) gradient:"$4"-"$5" \
    -fill none -stroke '#5a3c8c' -strokewidth "$s" \
    -draw "roundrectangle $((s / 2)),$((s / 2)) $((75 * s - 1 - s / 2)),$((28 * s - 1 - s / 2)) $((5 * s)),$((5 * s))" \
    -stroke none -fill '#ffffff' -font "$FONT" -pointsize $(($6 * s)) -gravity center \
    -annotate +0+"$s" "$3" -fill '#3c1e6e' -annotate +0+0 "$3" \
    -type TrueColor "BMP3:bitmaps/$2"
}
button() {  # file text top-colour bottom-colour point-size
  face 1 "$1" "$2" "$3" "$4" "$5"
  face 2 "${1%.bmp}@2x.bmp" "$2" "$3" "$4" "$5"
}
button start.bmp "开始" '#e8f6ff' '#8cc8f0' 15     # 134
button about.bmp "关于" '#f4eaff' '#c8a8f0' 15     # 131
button relearn.bmp "重背掌握单词" '#fff4e0' '#f0c878' 11  # 132
button exit.bmp "退出" '#ffe8ec' '#f0a0b0' 15      # 133
button type.bmp "打字" '#eaffea' '#98dc98' 15      # 130

