#!/usr/bin/env bash
# The tray icon answers while the dialog shows: a right click on it then
# asks for the current entry once more, so the first bubble after the next
# Start shows that entry again instead of drawing a new one.
source "$(dirname "$0")/lib.sh" "$@"
start_session
make_program_dir
# One bubble per entry (word and reading), every four seconds.
write_settings AutoRun=0 Time1=4 Time2=4 Flag1=10 Flag2=0 --level 英语测试 Test.txt
printf '1\tcat\t/kæt/\t猫\tn.\n2\tdog\t/dɒɡ/\t狗\tn.\n' | write_word_file "$E2E_APP/dat/Test.txt"
progress="$E2E_APP/dat/WordK1.dat"
start_app
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not appear"
wait_until 200 icon_docked || fail "icon not docked"

# Start; the hint bubble first, the first entry's bubble after four seconds
# (the next one four seconds later): click it as soon as it shows, which
# masters it.
xdotool windowactivate --sync "$win" key --clearmodifiers Return
wait_until 200 no_window 'Tobrelunv1.3' || fail "dialog still visible after Start"
hint=$(wait_balloon) || { screenshot no-balloon; fail "no hint bubble"; }
click_balloon "$hint" || { screenshot no-balloon; fail "no bubble"; }
wait_until 100 file_size_is "$progress" 12 || fail "the click mastered nothing"
first=0
for k in 1 2; do [ "$(progress_slot "$progress" $k)" = 1 ] && first=$k; done
[ "$first" != 0 ] || fail "no entry mastered"
other=$((3 - first))
pass "entry $first mastered"

# Back to the dialog; a right click on the icon while it shows. The program
# takes the click before the Return below: the server hands both to it in
# the order they were made.
click_icon 1
win=$(wait_window "Tobrelunv1.3") || fail "the icon did not bring the dialog back"
click_icon 3
# Start again: the first bubble repeats entry $first; clicking it masters
# nothing new. Without the repeat it would be entry $other.
xdotool windowactivate --sync "$win" key --clearmodifiers Return
wait_until 200 no_window 'Tobrelunv1.3' || fail "dialog still visible after the second Start"
hint=$(wait_balloon) || { screenshot no-balloon-2; fail "no hint bubble after the second Start"; }
click_balloon "$hint" || { screenshot no-balloon-2; fail "no bubble after the second Start"; }
# A click on an entry mastered already changes nothing on disk, so there is
# no outcome to wait for: a click that mastered the other entry would have
# saved it within a second.
sleep 1
[ "$(progress_slot "$progress" $other)" = 0 ] || fail "a new entry came: the right click while the dialog showed was lost"
[ "$(progress_slot "$progress" $first)" = 1 ] || fail "entry $first lost its mark"
pass "a right click while the dialog shows repeats the entry"
kill -TERM "$E2E_APP_PID"
wait_gone "$E2E_APP_PID" || fail "program did not end on SIGTERM"
