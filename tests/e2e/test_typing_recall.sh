#!/usr/bin/env bash
# The recall drill through the keyboard: Tab reaches the box "默写" and Space
# ticks it, which stores Recall=1 and changes nothing else in the settings
# file; the word line then shows the meaning, and the hidden word typed is
# judged right, mastered with a space. The next start has the box ticked
# (the typed word is still right); clearing it stores Recall=0.
source "$(dirname "$0")/lib.sh" "$@"
start_session
make_program_dir
write_settings AutoRun=0 MaxWord=30 Flag1=3 Flag2=12 --level 英语测试 Test.txt
# Every entry has the same word, so the word on screen is known.
printf '1\tcat\t/kæt/\t猫\tn.\n2\tcat\t/kæt/\t猫\tn.\n3\tcat\t/kæt/\t猫\tn.\n' | write_word_file "$E2E_APP/dat/Test.txt"
ini="$E2E_APP/dat/Velmarind.ini"
progress="$E2E_APP/dat/WordK1.dat"

open_drill() {
  win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not appear"
  # 开始 → … → 打字 (16 Tabs in template order), then Space.
  press_after_tabs "$win" 16
  type=$(wait_window "打字泡泡") || { screenshot no-typing; fail "typing window did not open"; }
  focus_window "$type"
}

start_app
open_drill
cp "$ini" "$E2E_TMP/before.ini"
# From the input line, Tab reaches the recall box; the focus goes back to
# the input line once it is ticked.
xdotool key --clearmodifiers --delay 60 Tab space
wait_until 100 eval '[ "$(ini_get "$ini" Setting Recall)" = 1 ]' || fail "Recall=1 not stored: $(cat "$ini")"
diff <(grep -v '^Recall=' "$ini") "$E2E_TMP/before.ini" >/dev/null \
  || fail "more than Recall changed: $(diff "$E2E_TMP/before.ini" "$ini")"
pass "the box stored Recall=1 alone"

xdotool type --delay 40 "dog"; xdotool key Return         # wrong: the word shows
sleep 0.3
screenshot recall-wrong
xdotool key ctrl+a BackSpace
xdotool type --delay 40 "cat "; xdotool key Return        # the hidden word, mastered
wait_until 200 file_size_is "$progress" 16 || fail "no progress file after a mastered answer"
[ "$(mastered_count "$progress" 3)" = 1 ] || fail "expected one mastered entry"
pass "the hidden word typed with a space mastered its entry"

xdotool windowactivate --sync "$type" key Escape
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not come back"
press_after_tabs "$win" 15   # from 打字 to 退出
wait_gone "$E2E_APP_PID" || fail "program did not end"
[ "$(ini_get "$ini" Setting Recall)" = 1 ] || fail "Recall lost at exit: $(cat "$ini")"

# The next start: the box is ticked already; one more mastered entry, then
# Tab and Space clear it.
start_app
open_drill
xdotool type --delay 40 "cat "; xdotool key Return
wait_until 200 eval '[ "$(mastered_count "$progress" 3)" = 2 ]' || fail "the second mastered entry is not saved"
screenshot recall-second-start
xdotool key --clearmodifiers --delay 60 Tab space
wait_until 100 eval '[ "$(ini_get "$ini" Setting Recall)" = 0 ]' || fail "Recall=0 not stored: $(cat "$ini")"
pass "the next start kept the recall box, clearing it stored Recall=0"
xdotool windowactivate --sync "$type" key Escape
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not come back"
press_after_tabs "$win" 15
wait_gone "$E2E_APP_PID" || fail "program did not end"
