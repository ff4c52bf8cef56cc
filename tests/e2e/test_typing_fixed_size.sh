#!/usr/bin/env bash
# Each layout of the typing window has one size: dragging the frame's bottom
# border with the mouse leaves the full layout at 633 x 568 and the compact
# strip at 633 x 100, while maximise (a caption double click) still switches
# between them.
source "$(dirname "$0")/lib.sh" "$@"
start_session
make_program_dir
write_settings AutoRun=0 Flag1=3 Flag2=12 --level 英语测试 Test.txt
printf '1\tcat\t/kæt/\t猫\tn.\n2\tdog\t/dɒɡ/\t狗\tn.\n' | write_word_file "$E2E_APP/dat/Test.txt"

# Drags the middle of the frame's bottom border by dy pixels, at a hand's
# pace: onto the border, press, five steps, release.
drag_bottom() {
  local x y w h b
  wait_until 100 frame_fits "$1" || fail "the window manager did not frame the window"
  read -r x y w h <<<"$(geometry "$1")"
  read -r _ _ _ b <<<"$(frame_extents "$1")"
  [ "${b:-0}" -ge 2 ] || b=4
  xdotool mousemove $((x + w / 2)) $((y + h + b / 2))
  sleep 0.2
  xdotool mousedown 1
  for step in 1 2 3 4 5; do xdotool mousemove $((x + w / 2)) $((y + h + b / 2 + step * $2 / 5)); sleep 0.1; done
  xdotool mouseup 1
}
# The size is w x h now and still a second later: a window that gives way
# to the drag could take its new size a moment after the release, so only
# time tells that nothing comes.
stays() {
  wait_until 200 size_is "$1" "$2" "$3" || return 1
  sleep 1
  size_is "$1" "$2" "$3"
}

start_app
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not appear"
press_after_tabs "$win" 16
type=$(wait_window "打字泡泡") || { screenshot no-typing; fail "typing window did not open"; }
wait_until 200 size_is "$type" 633 568 || fail "full layout is $(geometry "$type")"

drag_bottom "$type" -250
stays "$type" 633 568 || { screenshot full-resized; fail "the full layout was resized to $(geometry "$type")"; }
pass "the full layout keeps 633 x 568 after a drag of its border"

read -r x y w h <<<"$(geometry "$type")"
xdotool mousemove $((x + w / 2)) $((y - 8)) click --repeat 2 --delay 80 1
wait_until 200 size_is "$type" 633 100 || { screenshot compact-failed; fail "compact layout is $(geometry "$type")"; }
drag_bottom "$type" 250
stays "$type" 633 100 || { screenshot compact-resized; fail "the compact strip was resized to $(geometry "$type")"; }
drag_bottom "$type" 468
stays "$type" 633 100 || { screenshot compact-resized; fail "the compact strip was resized to $(geometry "$type")"; }
pass "the compact strip keeps 633 x 100 after drags of its border"

read -r x y w h <<<"$(geometry "$type")"
xdotool mousemove $((x + w / 2)) $((y - 8)) click --repeat 2 --delay 80 1
wait_until 200 size_is "$type" 633 568 || fail "full layout again is $(geometry "$type")"
pass "maximise still switches the layouts"
xdotool windowactivate --sync "$type" key Escape
wait_until 100 no_window '打字泡泡' || fail "drill did not close"
