#!/usr/bin/env bash
# The X11 tray host goes away while the bubbles run (trayer killed), with a
# notification server on the session bus: meanwhile the bubbles go out as
# desktop notifications, one at a time, and a click on one still masters
# its entry; when a tray host comes again the icon docks and the bubbles are
# balloons over it again.
source "$(dirname "$0")/lib.sh" "$@"
start_session --dbus notifications --tray late
start_tray
tray_pid=${E2E_PIDS[-1]}
make_program_dir
seq 1 30 | awk '{printf "%d\tw%02d\tr%d\tnote %d\tn.\n", $1, $1, $1, $1}' | write_word_file "$E2E_APP/dat/Test.txt"
write_settings Time1=1 Time2=1 MaxWord=30 AutoRun=0 Flag1=6 Flag2=0 --level 英语测试 Test.txt
start_app
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not appear"
wait_until 200 icon_docked || fail "no icon"
xdotool windowactivate --sync "$win" key --clearmodifiers Return
wait_until 200 no_window 'Tobrelunv1.3' || fail "dialog still visible after Start"
wait_balloon >/dev/null || { screenshot no-balloon; fail "no balloon over the icon"; }
[ "$(notify_calls)" = 0 ] || fail "balloons went out as notifications while the tray host was there"
pass "balloons over the icon while trayer runs"

kill "$tray_pid"
wait_until 100 eval '! selection_owned _NET_SYSTEM_TRAY_S0' || fail "trayer did not go"
bubbles_one_at_a_time 3
pass "with the tray host gone the bubbles go out as notifications ($(notify_calls))"
# The progress file is there from the balloons: the flag is waited for.
dunstctl action 0
wait_until 100 eval '[ "$(mastered_count "$E2E_APP/dat/WordK1.dat" 30)" -ge 1 ]' || fail "the notification's action mastered nothing"
[ "$(mastered_count "$E2E_APP/dat/WordK1.dat" 30)" = 1 ] || fail "more than one entry mastered by one action"
pass "the notification's action mastered one entry"

start_tray
wait_until 200 icon_docked || { screenshot no-redock; fail "the icon did not dock on the new tray host"; }
wait_balloon >/dev/null || { screenshot no-balloon-again; fail "no balloon over the icon after the tray host came back"; }
no_more_bubbles || fail "notifications went on with the tray host back"
pass "with a tray host back the bubbles are balloons again"
kill -TERM "$E2E_APP_PID"
wait_gone "$E2E_APP_PID" || fail "the program did not end"
