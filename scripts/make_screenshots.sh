#!/usr/bin/env bash
# Makes the README's screenshots again: the program on its bundled word
# lists under Xvfb with openbox and trayer, driven by xdotool, each picture
# reduced to a small palette PNG in docs/screenshots/. Run by hand after a
# visible change; the pictures are committed with docs/screenshots/made-with.txt
# (each picture's hash, the entry count and the settings they show), which
# scripts/check_screenshots.py (ctest screenshots_committed) holds against
# what ships. Fails on a picture of one colour and on a build whose word
# lists are not the bundled ones.
#   scripts/make_screenshots.sh [build-dir]     (default: build-test)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# Kept in the environment: the end-to-end helpers run this script again in
# a network namespace of its own, with their own arguments.
build=${VELMARIND_SHOTS_BUILD:-${1:-$root/build-test}}
build=$(realpath "$build")
export VELMARIND_SHOTS_BUILD=$build
out="$root/docs/screenshots"
IM=${IM:-convert-im6.q16}
# The history of the statistics window's picture is made by a program of
# the benchmarks.
[ -x "$build/program/velmarind" ] && [ -x "$build/benchmarks/make_history" ] || bash "$root/scripts/build.sh" "$build"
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
# A capture of one colour (a window not yet drawn) is never kept.
one_colour() { [ "$(identify -format %k "$1")" -lt 2 ]; }

start_x
start_wm
start_tray
make_program_dir
for f in "$build/program/dat"/*.txt "$build/program/dat"/*.dat; do
  case $(basename "$f") in WordK*) continue ;; esac
  cp "$f" "$E2E_APP/dat/"
done
cp -r "$build/program/bkpic" "$build/program/typepic" "$build/program/kpic" "$E2E_APP/"
# The shipped settings as they are (run at log-on writes into the test's
# own folders).
cp "$root/resources/dat/Velmarind.ini" "$E2E_APP/dat/Velmarind.ini"
# The first level, which the dialog shows: its entry count must be the
# bundled list's, or the build is older than the lists.
first=$(sed -n 's/^WB1=//p' "$root/resources/dat/Velmarind.ini" | tr -d '\r')
entries=$("$build/program/velmarind-words" check --input "$E2E_APP/dat/$first" | sed -n 's/^entries: //p')
src=$(sed -n "s/^ *\"\([a-z0-9_]*\)|$first\".*/\1/p" "$root/resources/CMakeLists.txt")
bundled=$(tail -n +2 "$root/resources/wordlists/$src.tsv" | grep -c '[^[:space:]]')
[ "$entries" = "$bundled" ] || fail "the build's $first has $entries entries, the bundled list $bundled: rebuild first"
shipped() { sed -n "s/^$1=//p" "$root/resources/dat/Velmarind.ini" | tr -d '\r'; }
start_app
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not appear"
sleep 1
capture_window "$win" main-dialog

# A bubble over the tray: Start, then the first entry after Time1.
xdotool windowactivate --sync "$win" key --clearmodifiers Return
wait_until 50 no_window 'Tobrelunv1.3' || fail "dialog still visible after Start"
sleep "$(( $(shipped Time1) + 1 )).5"  # the hint, then the first entry after Time1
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
# The credits are drawn by a thread of their own: wait for them.
capture_about() { import -window "$about" "$E2E_TMP/about.png" && ! one_colour "$E2E_TMP/about.png"; }
wait_until 100 capture_about || fail "the About box stays one colour"
sleep 2
capture_window "$about" about
xdotool windowactivate --sync "$about" key Escape
wait_until 30 no_window '关于 Velmarind' || fail "About box did not close"
press_after_tabs "$win" 1
wait_gone "$E2E_APP_PID" || fail "program did not end"

# The statistics window over six weeks of a generated history of the first
# level (its cards, log and flags), opened from the dialog's context menu,
# where it is the last item.
"$build/benchmarks/make_history" "$E2E_APP" 1 42 12 || fail "no history made"
start_app
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not appear again"
focus_window "$win"
xdotool mousemove --window "$win" 60 60 click 3
sleep 0.5
xdotool key --clearmodifiers Up Return
stats=$(wait_window "学习统计") || fail "学习统计 did not open"
sleep 1
capture_window "$stats" statistics
xdotool windowactivate --sync "$stats" key Escape
wait_until 30 no_window '学习统计' || fail "学习统计 did not close"
kill -TERM "$E2E_APP_PID"
wait_gone "$E2E_APP_PID" || fail "program did not end"

for f in "$out"/*.png; do one_colour "$f" && fail "$(basename "$f") is of one colour"; done
{
  for f in "$out"/*.png; do echo "picture $(basename "$f") $(sha256sum <"$f" | cut -d' ' -f1)"; done
  echo "entries $first $entries"
  for key in Time1 Time2 MaxWord Flag1 Flag2; do echo "setting $key $(shipped $key)"; done
} >"$out/made-with.txt"
python3 "$root/scripts/check_screenshots.py" "$root" || fail "the pictures do not pass their check"
echo "docs/screenshots/made-with.txt"
