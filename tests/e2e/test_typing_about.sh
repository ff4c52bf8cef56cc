#!/usr/bin/env bash
# The typing drill through the keyboard: a right answer, a wrong one, a
# mastered one (space and Enter), the compact and full layouts through a
# caption double click, then back to the main dialog; the progress file
# holds the mastered entry. Then the About box opens and closes.
source "$(dirname "$0")/lib.sh" "$@"
start_session
make_program_dir
cp -r "$E2E_PROGRAM_DIR/bkpic" "$E2E_PROGRAM_DIR/typepic" "$E2E_PROGRAM_DIR/kpic" "$E2E_APP/" 2>/dev/null || true
write_settings AutoRun=0 MaxWord=30 Flag1=3 Flag2=12 --level 英语测试 Test.txt
# Every entry has the same word, so the word on screen is known.
printf '1\tcat\t/kæt/\t猫\tn.\n2\tcat\t/kæt/\t猫\tn.\n3\tcat\t/kæt/\t猫\tn.\n' | write_word_file "$E2E_APP/dat/Test.txt"
start_app
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not appear"
# 开始 → … → 重背掌握单词 → 打字 (16 Tabs in template order), then Space.
press_after_tabs "$win" 16
type=$(wait_window "打字泡泡") || { screenshot no-typing; fail "typing window did not open"; }
[ -z "$(xdotool search --onlyvisible --name 'Tobrelunv1.3' 2>/dev/null)" ] || fail "main dialog still shown"
read -r _ _ w h <<<"$(geometry "$type")"
[ "$w" = 633 ] && [ "$h" = 568 ] || fail "full layout is ${w}x${h}"
pass "typing window opened in the full layout"
focus_window "$type"
# The server hands the keys to the window in the order they were typed.
xdotool type --delay 40 "cat"; xdotool key Return          # known
xdotool type --delay 40 "dog"; xdotool key Return          # wrong, input kept
screenshot typing-full
xdotool key ctrl+a BackSpace
xdotool type --delay 40 "cat "; xdotool key Return         # mastered
wait_until 200 file_size_is "$E2E_APP/dat/WordK1.dat" 16 || fail "no progress file after a mastered answer"
set_count=$(mastered_count "$E2E_APP/dat/WordK1.dat" 3)
[ "$set_count" = 1 ] || fail "expected one mastered entry, found $set_count"
pass "space and Enter mastered the entry"

# A double click on the caption switches to the compact strip and back.
read -r x y w h <<<"$(geometry "$type")"
xdotool mousemove $((x + w / 2)) $((y - 8)) click --repeat 2 --delay 80 1
wait_until 200 size_is "$type" 633 100 || { screenshot compact-failed; fail "compact layout is $(geometry "$type")"; }
wait_until 100 frame_fits "$type" || fail "the window manager did not frame the compact layout"
screenshot typing-compact
pass "compact layout"
# The window takes a maximise that follows a switch within a quarter of a
# second for the platform's echo of the first; a hand's next double click
# comes later than that.
sleep 0.4
read -r x y w h <<<"$(geometry "$type")"
xdotool mousemove $((x + w / 2)) $((y - 8)) click --repeat 2 --delay 80 1
wait_until 200 size_is "$type" 633 568 || fail "full layout again is $(geometry "$type")"
pass "full layout again"

xdotool windowactivate --sync "$type" key Escape
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not come back"
pass "drill closed, main dialog back"
screenshot main-after-drill

# About: the focus is still on 打字; → 1019 → 1028 → 开始 → … → 关于 is 14 Tabs.
press_after_tabs "$win" 14
about=$(wait_window "关于 Velmarind") || fail "About box did not open"
screenshot about
xdotool windowactivate --sync "$about" key Escape
wait_until 200 no_window '关于 Velmarind' || fail "About box did not close"
pass "About box opened and closed"

# The focus is back on 关于; 退出 is next.
press_after_tabs "$win" 1
wait_gone "$E2E_APP_PID" || fail "program did not end"
[ "$(progress_slot "$E2E_APP/dat/WordK1.dat" 0)" = 0 ] || fail "slot 0 written"
pass "exit"
