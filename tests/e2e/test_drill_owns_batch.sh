#!/usr/bin/env bash
# The typing drill has the batch to itself. The boss key pressed twice
# brings the main dialog back disabled, so a click on 开始 starts no bubble
# timer; the drill still takes the keyboard and marks the entry it shows;
# after the drill the dialog works again (退出 ends the program). (A click
# on the icon takes an X11 balloon away, so a bubble that outlives the
# opening of the drill is a desktop notification: test_drill_dbus_bubble.sh.)
source "$(dirname "$0")/lib.sh" "$@"
start_session
make_program_dir
write_settings AutoRun=0 Time1=1 Time2=1 MaxWord=30 Flag1=3 Flag2=12 --level 英语测试 Test.txt
# Every entry has the same word, so the drill's word is known.
printf '1\tcat\t/kæt/\t猫\tn.\n2\tcat\t/kæt/\t猫\tn.\n3\tcat\t/kæt/\t猫\tn.\n4\tcat\t/kæt/\t猫\tn.\n' \
  | write_word_file "$E2E_APP/dat/Test.txt"
progress="$E2E_APP/dat/WordK1.dat"

# Clicks a point of the main dialog given in its template's dialog units
# (the client area is 237 x 217 of them).
click_dialog_units() {
  local x y w h
  read -r x y w h <<<"$(geometry "$1")"
  xdotool mousemove $((x + $2 * w / 237)) $((y + $3 * h / 217)) click 1
}
# True when window $1 is stacked above window $2 (the window manager's
# stacking list runs from the bottom up).
above() {
  local id at=0 upper="" lower=""
  for id in $(xprop -root _NET_CLIENT_LIST_STACKING | sed -n 's/.*# //p' | tr -d ','); do
    at=$((at + 1))
    [ $((id)) = "$1" ] && upper=$at
    [ $((id)) = "$2" ] && lower=$at
  done
  [ -n "$upper" ] && [ -n "$lower" ] && [ "$upper" -gt "$lower" ]
}
no_balloon_for() {
  local n=$1
  for _ in $(seq 1 "$n"); do
    balloon_shown >/dev/null && return 1
    sleep 0.1
  done
  return 0
}

start_app
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not appear"
wait_until 100 icon_docked || fail "icon not docked"

# Start: a balloon with an entry comes up (the hint's first).
xdotool windowactivate --sync "$win" key --clearmodifiers Return
wait_until 100 no_window 'Tobrelunv1.3' || fail "dialog still visible after Start"
hint=$(wait_balloon) || { screenshot no-balloon; fail "no hint balloon"; }
wait_balloon "$hint" >/dev/null || { screenshot no-balloon; fail "no balloon"; }
pass "a balloon is up"

# A click on the icon brings the dialog back; 打字 opens the drill.
icon=$(icon_window) || fail "no icon window"
read -r ix iy iw ih <<<"$(geometry "$icon")"
xdotool mousemove $((ix + iw / 2)) $((iy + ih / 2)) click 1
win=$(wait_window "Tobrelunv1.3") || fail "the icon did not bring the dialog back"
click_dialog_units "$win" 31 200    # 打字
type=$(wait_window "打字泡泡") || { screenshot no-typing; fail "typing window did not open"; }
pass "drill open"

# The boss key twice: the dialog comes back, disabled.
boss_key_round_trip
win=$(wait_window "Tobrelunv1.3") || fail "boss key did not bring the dialog back"
wait_until 100 icon_docked || fail "icon not back after the boss key"
# The drill is put in front; the dialog is raised over it for the click.
xdotool windowraise "$win"
wait_until 100 above "$win" "$type" || { screenshot dialog-under-drill; fail "the dialog could not be raised over the drill"; }
screenshot dialog-over-drill
click_dialog_units "$win" 117 200   # 开始
# A working 开始 would send the dialog into the tray and bring a balloon
# within Time1 (1 s); neither may happen.
no_balloon_for 40 || { screenshot balloon-during-drill; fail "a bubble came up during the drill"; }
[ -n "$(xdotool search --onlyvisible --name 'Tobrelunv1.3' 2>/dev/null)" ] || fail "开始 worked during the drill"
pass "the dialog shown during the drill is disabled and no bubble runs"

# The drill still has the keyboard and marks the entry it shows.
master_in_drill "$type" cat "$progress" 4
pass "the drill marked its entry"

xdotool windowactivate --sync "$type" key Escape
wait_until 100 no_window '打字泡泡' || fail "drill did not close"
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not come back"
click_dialog_units "$win" 204 142   # 退出
wait_gone "$E2E_APP_PID" || { screenshot exit-failed; fail "退出 did not work after the drill"; }
pass "the dialog works again after the drill"
