#!/usr/bin/env bash
# Makes the README's screenshots again: the program on its bundled word
# lists under Xvfb with openbox and trayer, driven by xdotool, each picture
# reduced to a small palette PNG in docs/screenshots/. Run by hand after a
# visible change; the pictures are committed.
#   scripts/make_screenshots.sh [build-dir]     (default: build-test)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-test}
out="$root/docs/screenshots"
IM=${IM:-convert-im6.q16}
[ -x "$build/program/velmarind" ] || bash "$root/scripts/build.sh" "$build" -DVELMARIND_BENCHMARKS=OFF
# The end-to-end helpers: X server, window manager, tray host, program folder.
source "$root/tests/e2e/lib.sh" "$build/program/velmarind" "$build/program"
mkdir -p "$out"

# Reduces a capture to a small picture in docs/screenshots.
keep() {  # capture name
  "$IM" "$1" -strip -colors 64 "PNG8:$out/$2.png"
  echo "docs/screenshots/$2.png"
}
capture_window() {  # window name
  import -window "$1" "$E2E_TMP/$2.png"
  keep "$E2E_TMP/$2.png" "$2"
}

start_x
start_wm
start_tray
make_program_dir
for f in "$build/program/dat"/*.txt "$build/program/dat"/*.dat; do
  case $(basename "$f") in WordK*) continue ;; esac
  cp "$f" "$E2E_APP/dat/"
done
cp -r "$build/program/bkpic" "$build/program/typepic" "$build/program/kpic" "$E2E_APP/"
# The shipped settings with short waits and without run at log-on.
sed -e 's/^Time1=.*/Time1=2/' -e 's/^Time2=.*/Time2=2/' "$root/resources/dat/Velmarind.ini" >"$E2E_APP/dat/Velmarind.ini"
printf '[Setting]\nAutoRun=0\n' >>"$E2E_APP/dat/Velmarind.ini"
start_app
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not appear"
sleep 1
capture_window "$win" main-dialog

# A bubble over the tray: Start, then the first entry after Time1.
xdotool windowactivate --sync "$win" key --clearmodifiers Return
wait_until 50 no_window 'Tobrelunv1.3' || fail "dialog still visible after Start"
sleep 3.5
wait_balloon >/dev/null || fail "no balloon"
sleep 0.5
# The corner of the screen with the tray host and the bubble above it, on
# a desktop colour instead of the bare black screen.
import -window root "$E2E_TMP/screen.png"
"$IM" "$E2E_TMP/screen.png" -gravity SouthEast -crop 320x170+0+0 +repage \
  -fill "#4a6d8c" -draw "color 0,0 floodfill" "$E2E_TMP/bubble.png"
keep "$E2E_TMP/bubble.png" bubble
# The boss key twice brings the dialog back.
xdotool key --clearmodifiers shift+grave
wait_until 50 eval '! icon_docked' || fail "boss key did not hide the icon"
xdotool key --clearmodifiers shift+grave
win=$(wait_window "Tobrelunv1.3") || fail "dialog did not come back"

# The typing drill: full layout, then the compact strip (caption double click).
press_after_tabs "$win" 16
type=$(wait_window "打字泡泡") || fail "typing window did not open"
sleep 1
capture_window "$type" typing-full
read -r x y w _ <<<"$(geometry "$type")"
xdotool mousemove $((x + w / 2)) $((y - 8)) click --repeat 2 --delay 80 1
wait_until 30 size_is "$type" 633 100 || fail "no compact layout"
sleep 1
capture_window "$type" typing-compact
xdotool windowactivate --sync "$type" key Escape
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not come back"

# The About box with its credits running.
press_after_tabs "$win" 14
about=$(wait_window "关于 Velmarind") || fail "About box did not open"
sleep 3
capture_window "$about" about
xdotool windowactivate --sync "$about" key Escape
wait_until 30 no_window '关于 Velmarind' || fail "About box did not close"
press_after_tabs "$win" 1
wait_gone "$E2E_APP_PID" || fail "program did not end"
