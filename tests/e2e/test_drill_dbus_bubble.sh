#!/usr/bin/env bash
# On a desktop whose bubbles are desktop notifications (dunst), the
# dialog's return takes the last bubble away, so none is left to answer
# while the typing drill runs and none comes during it; the drill marks
# only the entry it shows.
source "$(dirname "$0")/lib.sh" "$@"
start_session --tray-at top left --dbus tray
make_program_dir
write_settings Time1=1 Time2=1 MaxWord=30 AutoRun=0 Flag1=3 Flag2=12 --level 英语测试 Test.txt
printf '1\tcat\t/kæt/\t猫\tn.\n2\tcat\t/kæt/\t猫\tn.\n3\tcat\t/kæt/\t猫\tn.\n4\tcat\t/kæt/\t猫\tn.\n' \
  | write_word_file "$E2E_APP/dat/Test.txt"
progress="$E2E_APP/dat/WordK1.dat"

start_app
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not appear"
wait_until 200 sni_registered || fail "the icon did not register with the StatusNotifierWatcher"
xdotool windowactivate --sync "$win" key --clearmodifiers Return
wait_until 200 no_window 'Tobrelunv1.3' || fail "dialog still visible after Start"
# The hint, then an entry's bubble.
wait_until 200 notify_calls_at_least 2 || fail "no bubble for an entry"
pass "an entry's bubble is up"

# The dialog comes back (the item's Activate) and 打字 opens the drill.
sni_call Activate
win=$(wait_window "Tobrelunv1.3") || fail "Activate did not bring the dialog back"
read -r x y w h <<<"$(geometry "$win")"
xdotool mousemove $((x + 31 * w / 237)) $((y + 200 * h / 217)) click 1   # 打字
type=$(wait_window "打字泡泡") || { screenshot no-typing; fail "typing window did not open"; }
# The dialog's return took the bubble away (closed at the server), so no
# bubble is left to answer while the drill runs, and none comes during it
# (two ticks: Time1 and Time2 are 1 s).
wait_until 100 eval '[ "$(dunst_count displayed)" = 0 ]' || fail "the dialog's return left the bubble on screen"
shown=$(notify_calls)
sleep 2
[ "$(notify_calls)" = "$shown" ] || fail "a bubble came during the drill"
[ ! -e "$progress" ] || [ "$(mastered_count "$progress" 4)" = 0 ] || fail "something marked an entry before the drill's answer"
pass "no bubble on screen or to come while the drill runs"

# The drill marks the entry it shows.
master_in_drill "$type" cat "$progress" 4
pass "the drill marked its entry"
xdotool windowactivate --sync "$type" key Escape
wait_until 100 no_window '打字泡泡' || fail "drill did not close"
