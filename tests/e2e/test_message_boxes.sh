#!/usr/bin/env bash
# Message boxes are centred (on the screen while the main dialog is not yet
# shown, on the dialog once it is) and wide enough for their caption: the
# start-up's "缺少文件!" for a refused scrambled word file, then the question
# of 重背掌握单词 over the dialog.
source "$(dirname "$0")/lib.sh" "$@"
start_session
make_program_dir
write_settings AutoRun=0 --level 英语测试 Bad.dat
# A scrambled word file whose trailer is wrong: refused at start-up.
printf 'not a scrambled word file at all' >"$E2E_APP/dat/Bad.dat"

# Frame of a window (client area plus the window manager's frame) as
# "X Y W H".
frame_geometry() {
  local x y w h l r t b
  read -r x y w h <<<"$(geometry "$1")"
  read -r l r t b <<<"$(frame_extents "$1")"
  echo $((x - ${l:-0})) $((y - ${t:-0})) $((w + ${l:-0} + ${r:-0})) $((h + ${t:-0} + ${b:-0}))
}
# Centre of the frame of window $1 is within 12 px of the point ($2, $3).
centred_at() {
  local x y w h cx cy
  read -r x y w h <<<"$(frame_geometry "$1")"
  cx=$((x + w / 2)); cy=$((y + h / 2))
  [ $((cx - $2)) -le 12 ] && [ $(($2 - cx)) -le 12 ] && [ $((cy - $3)) -le 12 ] && [ $(($3 - cy)) -le 12 ]
}

start_app
box=$(wait_window "缺少文件!") || { screenshot no-box; fail "no box for the refused word file"; }
# The work area is the screen less the tray host's strip at the bottom.
read -r _ _ sw sh _ <<<"$(xprop -root _NET_WORKAREA | sed -n 's/.*= *//p' | tr -d ',')"
wait_until 100 eval 'frame_fits "$box" && centred_at "$box" $((sw / 2)) $((sh / 2))' \
  || fail "box at $(frame_geometry "$box"), not centred on the ${sw}x${sh} work area"
screenshot missing-file-box
read -r _ _ bw _ <<<"$(frame_geometry "$box")"
[ "$bw" -ge 200 ] || fail "the box is $bw px wide, too narrow for its caption"
pass "start-up box centred on the screen, ${bw} px wide"
xdotool windowactivate --sync "$box" key Return
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not appear"

# Move the dialog away from the centre, then ask 重背掌握单词. The move is
# made again until it holds: the first show places the dialog once its
# frame is known, which may come after a move made too soon.
moved() { [ "$(geometry "$win" | cut -d' ' -f1-2)" = "40 60" ] && frame_fits "$win"; }
wait_until 100 eval 'moved || { xdotool windowmove "$win" 40 60; false; }' \
  || fail "could not move the dialog: it is at $(geometry "$win")"
read -r dx dy dw dh <<<"$(frame_geometry "$win")"
read -r x y w h <<<"$(geometry "$win")"
xdotool mousemove $((x + 203 * w / 237)) $((y + 200 * h / 217)) click 1   # 重背掌握单词
ask=$(wait_window "velmarind") || { screenshot no-question; fail "no question box"; }
wait_until 100 eval 'frame_fits "$ask" && centred_at "$ask" $((dx + dw / 2)) $((dy + dh / 2))' \
  || fail "question box at $(frame_geometry "$ask"), dialog at $dx $dy $dw $dh"
read -r _ _ aw _ <<<"$(frame_geometry "$ask")"
[ "$aw" -ge 200 ] || fail "the question box is $aw px wide"
screenshot question-box
pass "question box centred on the dialog"
# No (Alt+N) answers it.
xdotool windowactivate --sync "$ask" key alt+n
wait_until 100 no_window 'velmarind' || { screenshot question-kept; fail "Alt+N did not answer the question"; }
pass "the question was answered"
