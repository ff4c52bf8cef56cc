#!/usr/bin/env bash
# Draws the program icon (32x32 and 16x16) and the five 75x28 button faces
# into resources/. Run by hand after changing a picture; the results are
# committed. Needs ImageMagick and a CJK font (fonts-wqy-microhei).
set -euo pipefail
cd "$(dirname "$0")/../resources"
IM=${IM:-convert-im6.q16}
FONT=${FONT:-/usr/share/fonts/truetype/wqy/wqy-microhei.ttc}

button() {  # file text top-colour bottom-colour point-size
  "$IM" -size 75x28 gradient:"$3"-"$4" \
    -fill none -stroke '#5a3c8c' -strokewidth 1 -draw 'roundrectangle 0,0 74,27 5,5' \
    -stroke none -fill '#ffffff' -font "$FONT" -pointsize "$5" -gravity center \
    -annotate +0+1 "$2" -fill '#3c1e6e' -annotate +0+0 "$2" \
    -type TrueColor "BMP3:bitmaps/$1"
}
button start.bmp "开始" '#e8f6ff' '#8cc8f0' 15     # 134
button about.bmp "关于" '#f4eaff' '#c8a8f0' 15     # 131
button relearn.bmp "重背掌握单词" '#fff4e0' '#f0c878' 11  # 132
button exit.bmp "退出" '#ffe8ec' '#f0a0b0' 15      # 133
button type.bmp "打字" '#eaffea' '#98dc98' 15      # 130

icon() {  # size file
  "$IM" -size "$1x$1" xc:none -fill '#7b3fd0' -draw "roundrectangle 0,0 $(($1-1)),$(($1-1)) $(($1/5)),$(($1/5))" \
    -fill white -draw "ellipse $(($1/2)),$(($1*9/20)) $(($1*7/20)),$(($1*5/20)) 0,360" \
    -draw "polygon $(($1*3/10)),$(($1*13/20)) $(($1*5/20)),$(($1*19/20)) $(($1*9/20)),$(($1*13/20))" \
    -fill '#7b3fd0' -font "$FONT" -pointsize $(($1*9/20)) -gravity center -annotate +0-$(($1/20)) "单" \
    "PNG32:icons/$2"
}
icon 32 velmarind32.png
icon 16 velmarind16.png
