#!/usr/bin/env bash
# The same desktop services on a session bus (dunst as the notification
# server) but no StatusNotifierWatcher: the icon docks in the X11 tray as
# ever, the bubbles are the program's own balloons (no desktop
# notification), and a click on a balloon masters the entry. A watcher whose
# panel shows no items (no host registered) changes nothing either.
source "$(dirname "$0")/lib.sh" "$@"
start_session --dbus notifications
make_program_dir
write_settings Time1=1 Time2=1 MaxWord=30 AutoRun=0 Flag1=6 Flag2=0 --level 英语测试 Test.txt
printf '1\tcat\t\t猫\tn.\n2\tdog\t\t狗\tn.\n3\tfish\t\t鱼\tn.\n' | write_word_file "$E2E_APP/dat/Test.txt"
start_app
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not appear"
wait_until 100 icon_docked || fail "the icon is not docked in the X11 tray"
sni_registered && fail "the icon registered with a watcher that has no host"
pass "icon docked in the X11 tray"

xdotool windowactivate --sync "$win" key --clearmodifiers Return
wait_until 200 no_window 'Tobrelunv1.3' || fail "dialog still visible after Start"
hint=$(wait_balloon) || { screenshot no-balloon; fail "no balloon"; }
pass "a balloon of the program's own"
# Two more ticks, each with a balloon of its own: still no desktop
# notification from us.
entry=$(wait_balloon "$hint") || { screenshot no-balloon; fail "no balloon after the hint"; }
wait_balloon "$entry" >/dev/null || { screenshot no-balloon; fail "no second balloon after the hint"; }
[ "$(notify_calls)" = 0 ] || fail "bubbles went to the notification server: $(cat "$E2E_NOTES")"
[ "$(dunst_count displayed)" = 0 ] || fail "a desktop notification is on screen"
pass "no desktop notification"

# The first balloon was the hint: the click goes to an entry's balloon.
click_balloon "$hint" || fail "no balloon after the hint"
wait_until 100 file_size_is "$E2E_APP/dat/WordK1.dat" 16 || fail "no progress file after the click"
set_count=$(mastered_count "$E2E_APP/dat/WordK1.dat" 3)
[ "$set_count" = 1 ] || fail "expected one mastered flag, found $set_count"
pass "a click on the balloon mastered an entry"

# A watcher whose panel shows no items: still the X11 tray.
kill "$E2E_APP_PID"
wait_gone "$E2E_APP_PID" || fail "the program did not end on SIGTERM"
start_sni_watcher --no-host
start_app
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not appear the second time"
wait_until 100 icon_docked || fail "the icon is not docked in the X11 tray beside a watcher without host"
sni_registered && fail "the icon registered with a watcher that has no host"
xdotool windowactivate --sync "$win" key --clearmodifiers Return
wait_balloon >/dev/null || fail "no balloon beside a watcher without host"
[ "$(notify_calls)" = 0 ] || fail "bubbles went to the notification server: $(cat "$E2E_NOTES")"
pass "a watcher without a host leaves the icon and its balloons on the X11 tray"
