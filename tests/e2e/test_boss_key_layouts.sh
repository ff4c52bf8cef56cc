#!/usr/bin/env bash
# The boss key is Shift with the key below Esc, whatever the layout puts on
# that key: German and French layouts have no grave at all (the key carries
# ^ and ° on one, ² on the other). Layouts set before the program starts,
# and changes of the keyboard while it runs: another layout, and key codes
# that put the key below Esc on another key code (as Macintosh ones do).
# A held key acts once, whatever the keyboard's repeat.
source "$(dirname "$0")/lib.sh" "$@"
start_session
make_program_dir
printf '1\tcat\t/kæt/\t猫\tn.\n2\tdog\t/dɒɡ/\t狗\tn.\n' | write_word_file "$E2E_APP/dat/Test.txt"

# The boss key twice: the icon goes, then the dialog and the icon come back.
#   round_trip <window> <key> <what for>
round_trip() {
  boss_key_round_trip "$2"
  wait_window "Tobrelunv1.3" >/dev/null || fail "$3: the boss key did not bring the dialog back"
  wait_until 100 icon_docked || fail "$3: the icon did not come back"
}

for layout in de fr; do
  setxkbmap -keycodes evdev -layout "$layout" || fail "setxkbmap $layout"
  write_settings AutoRun=0 Time1=30 Flag1=3 --level 英语测试 Test.txt
  start_app
  win=$(wait_window "Tobrelunv1.3") || fail "$layout: main dialog did not appear"
  wait_until 200 icon_docked || fail "$layout: no icon"
  wait_until 100 key_grabbed 49 || fail "$layout: the key below Esc (49) is not grabbed"
  round_trip "$win" shift+49 "$layout"
  pass "$layout set before the start: Shift + the key below Esc hides and shows"
  if [ "$layout" = fr ]; then break; fi  # the program runs on for the changes below
  kill -TERM "$E2E_APP_PID"
  wait_gone "$E2E_APP_PID" || fail "$layout: the program did not end"
done

# While it runs: another layout, then the key below Esc on another key code
# (58 with Macintosh key codes), then back.
setxkbmap -keycodes evdev -layout de || fail "setxkbmap de"
wait_until 100 key_grabbed 49 || fail "after de: the key below Esc is not grabbed"
round_trip "$win" shift+49 "fr to de"
pass "a change of layout keeps the boss key"

macintosh_keycodes de || fail "no Macintosh key codes"
wait_until 100 key_grabbed 58 || fail "the key below Esc (now 58) was not grabbed again"
key_grabbed 49 && fail "the old key code 49 is still grabbed"
round_trip "$win" shift+58 "Macintosh key codes"
pass "the key below Esc on another key code is grabbed again"

setxkbmap -keycodes evdev -layout us || fail "setxkbmap us"
wait_until 100 key_grabbed 49 || fail "back on us: the key below Esc is not grabbed again"
round_trip "$win" shift+grave "back to us"
pass "back on the US layout, Shift+grave is the boss key again"

# A key held down repeats; the boss key acts once per press all the same.
# With the first repeat after 0.3 s and one a second after that, a hold of
# 0.8 s makes one repeat: taken as a press it would bring the dialog back,
# and the press after the hold would hide it again.
xset r rate 300 1
xdotool keydown shift+grave
sleep 0.8  # the hold is the case under test
xdotool keyup shift+grave
xset r rate 660 25
wait_until 100 eval '! icon_docked' || fail "a held boss key did not hide the icon"
xdotool key --clearmodifiers shift+grave
wait_window "Tobrelunv1.3" >/dev/null || fail "after a held boss key the next press did not bring the dialog back"
wait_until 100 icon_docked || fail "after a held boss key the next press did not bring the icon back"
pass "a held boss key acts once"
kill -TERM "$E2E_APP_PID"
wait_gone "$E2E_APP_PID" || fail "the program did not end"
# Nothing else held the key: the changes of the keyboard above (each one
# several events) warned of no refused grab.
if grep -q 'refused the boss key' "$E2E_TMP/app.log"; then fail "a refused grab was reported: $(grep refused "$E2E_TMP/app.log")"; fi
pass "no refused grab was reported across the keyboard changes"
