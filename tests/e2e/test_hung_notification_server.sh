#!/usr/bin/env bash
# A notification server that has stopped answering does not freeze the
# program. Its bubbles wait for the server (its calls time out after
# seconds), but the program's own event loop goes on: the tray item answers
# each call at once and its dialog comes back when asked.
source "$(dirname "$0")/lib.sh" "$@"
start_x
start_wm
start_session_bus
start_sni_watcher
/usr/bin/python3 "$E2E_DIR/hung_notification_server.py" GetCapabilities,Notify,CloseNotification \
  >"$E2E_TMP/hung.log" 2>&1 &
E2E_PIDS+=($!)
wait_until 300 bus_has_name org.freedesktop.Notifications || fail "the hung server did not start"
make_program_dir
write_settings Time1=1 Time2=1 AutoRun=0 Flag1=3 Flag2=12 --level 英语测试 Test.txt
printf '1\tcat\t/kæt/\t猫\tn.\n2\tdog\t/dɒɡ/\t狗\tn.\n' | write_word_file "$E2E_APP/dat/Test.txt"

start_app
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not appear"
wait_until 200 sni_registered || fail "the icon did not register with the StatusNotifierWatcher"
xdotool windowactivate --sync "$win" key --clearmodifiers Return
wait_until 200 no_window 'Tobrelunv1.3' || fail "dialog still visible after Start"
wait_until 200 grep -q GetCapabilities "$E2E_TMP/hung.log" || fail "the program never asked the server"

# The item's properties are read on the program's window thread. A healthy
# loop answers in milliseconds; one that waits for the server (3 s for its
# capabilities, 5 s for a bubble) misses the second given here. A bubble is
# due every second meanwhile.
item=$(sni_items | head -n1)
answers() {
  dbus-send --session --reply-timeout=1000 --print-reply --dest="$item" /StatusNotifierItem \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierItem string:Status >/dev/null 2>&1
}
for n in $(seq 1 24); do
  answers || fail "the program did not answer within a second (call $n) while the server hung"
  sleep 0.25
done
pass "the program answered every call while the notification server hung"

sni_call Activate
win=$(wait_window "Tobrelunv1.3") || fail "Activate did not bring the dialog back"
pass "the dialog came back"
exit_from_start "$win"
pass "退出 ended the program"
