#!/usr/bin/env bash
# An X11 desktop without any tray host, with a notification server (dunst)
# on the session bus: the start-up completes without the icon (the stored
# level and display boxes are read), Start tells once that no tray was found
# and how the dialog comes back, the bubbles go out as desktop
# notifications, a click on one masters its entry, and the dialog comes back
# by `velmarind --show`, by the boss key and by `velmarind --toggle`. A bare
# second start still says that a copy runs; `velmarind --show` with no copy
# running starts the program.
source "$(dirname "$0")/lib.sh" "$@"
start_session --tray none --dbus notifications
make_program_dir
write_settings Time1=1 Time2=1 MaxWord=30 AutoRun=0 CurWord=2 Flag1=6 Flag2=0 \
  --level 英语一 One.txt --level 英语二 Test.txt
printf '1\tcat\t/kæt/\t猫\tn.\n' | write_word_file "$E2E_APP/dat/One.txt"
for n in $(seq 1 20); do printf '%d\tw%02d\t\tnote %d\tn.\n' "$n" "$n" "$n"; done \
  | write_word_file "$E2E_APP/dat/Test.txt"
start_app
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not appear without a tray"
icon_docked && fail "an icon docked without a tray host"
pass "dialog shown without a tray host"

# Start: the dialog says once that there is no tray, then goes.
xdotool windowactivate --sync "$win" key --clearmodifiers Return
box=$(wait_window "没有找到系统托盘") || { screenshot no-box; fail "Start did not tell that no tray was found"; }
xdotool windowactivate --sync "$box" key --clearmodifiers Return
wait_until 200 no_window 'Tobrelunv1.3' || fail "dialog still visible after Start"

# The bubbles of the stored level, as notifications, one at a time.
bubbles_one_at_a_time 4
jq -s -e '[.[] | select(.call == "Notify")][1:] | all(.body | test("^w[0-9]{2}\nnote [0-9]+$"))' "$E2E_NOTES" \
  >/dev/null || fail "the bubbles do not show the stored level: $(cat "$E2E_NOTES")"
notes_hold '[.[] | select(.call == "Notify")][0].body | test("已掌握") and (test("托盘") | not)' \
  "the hint does not say what masters without a tray"
notes_hold '[.[] | select(.call == "Notify")] | all(.summary | length > 0)' "a notification went out without a title"
pass "bubbles went out as titled notifications without a tray"

# A click on the bubble (dunst's window; its middle button invokes the
# notification's action) masters the entry shown.
click_bubble() {
  local bubble="" bx by bw bh
  wait_until 100 eval 'bubble=$(xdotool search --onlyvisible --class Dunst 2>/dev/null | head -n1); [ -n "$bubble" ]' \
    || fail "no notification window on screen"
  read -r bx by bw bh <<<"$(geometry "$bubble")"
  xdotool mousemove $((bx + bw / 2)) $((by + bh / 2)) sleep 0.1 click 2
}
word=$(master_bubble_by "$E2E_APP/dat/WordK2.dat" 20 click_bubble)
pass "a click on the bubble mastered $word"

# The next bubble up (the clicked one is gone), then --show takes it away.
shown_count() { jq -s '[.[] | select(.reply == "Notify")] | length' "$E2E_NOTES"; }
shown_at_click=$(shown_count)
wait_until 300 eval '[ "$(shown_count)" -gt "$shown_at_click" ]' || fail "no bubble came after the click"
closes_before=$(jq -s '[.[] | select(.call == "CloseNotification")] | length' "$E2E_NOTES")
"$E2E_APP/velmarind" --show || fail "velmarind --show failed"
win=$(wait_window "Tobrelunv1.3") || fail "velmarind --show did not bring the dialog back"
closed() { [ "$(jq -s '[.[] | select(.call == "CloseNotification")] | length' "$E2E_NOTES")" -gt "$closes_before" ]; }
wait_until 100 closed || fail "the last notification stayed when the dialog came back: $(tail -3 "$E2E_NOTES")"
no_more_bubbles || fail "bubbles went on after --show"
pass "velmarind --show brought the dialog back"

# Start again: nothing is told a second time.
xdotool windowactivate --sync "$win" key --clearmodifiers Return
wait_until 200 no_window 'Tobrelunv1.3' || fail "dialog still visible after the second Start"
no_window "没有找到系统托盘" || fail "the missing tray was told twice"
# The boss key, twice: the dialog comes back.
xdotool key --clearmodifiers shift+grave
no_more_bubbles || fail "bubbles went on after the boss key"
xdotool key --clearmodifiers shift+grave
win=$(wait_window "Tobrelunv1.3") || fail "the boss key did not bring the dialog back"
pass "the boss key brought the dialog back"

# The same by velmarind --toggle.
xdotool windowactivate --sync "$win" key --clearmodifiers Return
wait_until 200 no_window 'Tobrelunv1.3' || fail "dialog still visible after the third Start"
"$E2E_APP/velmarind" --toggle || fail "velmarind --toggle failed"
no_more_bubbles || fail "bubbles went on after --toggle"
"$E2E_APP/velmarind" --toggle || fail "velmarind --toggle failed"
win=$(wait_window "Tobrelunv1.3") || fail "velmarind --toggle did not bring the dialog back"
pass "velmarind --toggle hid and brought the dialog back"

# A bare second start keeps its message.
XDG_CONFIG_DIRS="$E2E_XDG_CONFIG" "$E2E_APP/velmarind" >"$E2E_TMP/second.log" 2>&1 &
second=$!
E2E_PIDS+=($second)
box=$(wait_window "^velmarind$") || fail "a bare second start showed no message"
xdotool windowactivate --sync "$box" key --clearmodifiers Return
wait_gone "$second" || fail "the second copy did not end"
pass "a bare second start still says that a copy runs"

# "退出" (the part-2 boxes are disabled: eight steps from "开始").
exit_with_two_parts_off() {
  press_after_tabs "$1" 8
  wait_gone "$E2E_APP_PID" || { screenshot exit-failed; fail "program did not end through 退出"; }
}
exit_with_two_parts_off "$win"
ini="$E2E_APP/dat/Velmarind.ini"
for kv in CurWord=2 Flag1=6 Time1=1; do
  [ "$(ini_get "$ini" Setting "${kv%%=*}")" = "${kv#*=}" ] || fail "setting $kv not kept: $(cat "$ini")"
done
pass "the stored level and display boxes were read and stored back"

# With no copy running, --show starts the program.
XDG_CONFIG_DIRS="$E2E_XDG_CONFIG" "$E2E_APP/velmarind" --show >"$E2E_TMP/show.log" 2>&1 &
E2E_APP_PID=$!
E2E_PIDS+=($E2E_APP_PID)
win=$(wait_window "Tobrelunv1.3") || fail "velmarind --show did not start the program: $(cat "$E2E_TMP/show.log")"
exit_with_two_parts_off "$win"
pass "velmarind --show started the program when none ran"
