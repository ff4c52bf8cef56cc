#!/usr/bin/env bash
# Run at log-on starts the program before the panel: without a tray host the
# start-up stops at the icon. When the tray host comes two seconds later, the
# start-up goes on from there: the icon docks and answers, the boss key
# works, the level and the display boxes are those stored, and "退出" stores
# them back unchanged.
source "$(dirname "$0")/lib.sh" "$@"
start_session --tray late
make_program_dir
write_settings Time1=30 AutoRun=0 CurWord=2 Flag1=3 Flag2=12 --level 英语一 One.txt --level 英语二 Two.txt
printf '1\tcat\t/kæt/\t猫\tn.\n' | write_word_file "$E2E_APP/dat/One.txt"
printf '1\tdog\t/dɒɡ/\t狗\tn.\n2\tsun\t/sʌn/\t太阳\tn.\n' | write_word_file "$E2E_APP/dat/Two.txt"
start_app
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not appear without a tray"
pass "dialog shown without a tray host"
# The panel comes two seconds later, as one started after the program at
# log-on: the wait is the case under test, not a wait for something.
sleep 2
start_tray
wait_until 200 icon_docked || { screenshot late-tray; fail "the icon did not dock when the tray host came"; }
pass "icon docked once the tray host came"

# Start: the dialog goes to the tray, and the icon brings it back.
xdotool windowactivate --sync "$win" key --clearmodifiers Return
wait_until 200 no_window 'Tobrelunv1.3' || fail "dialog still visible after Start"
click_icon 1
win=$(wait_window "Tobrelunv1.3") || { screenshot no-return; fail "a click on the icon did not bring the dialog back"; }
pass "the icon brings the dialog back"

# The boss key was registered by the late start-up.
xdotool key --clearmodifiers shift+grave
wait_until 200 eval '! icon_docked' || fail "the boss key did not take the icon away"
xdotool key --clearmodifiers shift+grave
wait_until 200 icon_docked || fail "the boss key did not bring the icon back"
win=$(wait_window "Tobrelunv1.3") || fail "dialog not shown after the boss key"
pass "boss key works after a late tray host"

exit_from_start "$win"
ini="$E2E_APP/dat/Velmarind.ini"
for kv in CurWord=2 Flag1=3 Flag2=12 Time1=30; do
  [ "$(ini_get "$ini" Setting "${kv%%=*}")" = "${kv#*=}" ] || fail "setting $kv not kept: $(cat "$ini")"
done
pass "the stored level and display boxes were read and stored back"
