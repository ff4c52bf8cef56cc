#!/usr/bin/env bash
# The program on xfce4-panel's X11 tray (the panel's StatusNotifierWatcher is
# on a session bus the program does not see): the icon docks in the tray
# plugin's plug, four windows below the root (the frame, the panel, its
# socket, the plug). While a balloon shows, Qt reports every press on the
# icon as a click on the balloon too: two right clicks and a left click on
# the icon must master nothing. The balloons hang from the icon at the top of
# the screen.
source "$(dirname "$0")/lib.sh" "$@"
start_session --tray none --dbus desktop
start_panel xfce
make_program_dir
write_settings Time1=1 Time2=1 MaxWord=30 AutoRun=0 Flag1=6 Flag2=0 --level 英语测试 Test.txt
for n in $(seq 1 20); do printf '%d\tw%02d\t\tnote %d\tn.\n' "$n" "$n" "$n"; done \
  | write_word_file "$E2E_APP/dat/Test.txt"
# The program on no session bus: the X11 tray is its only tray.
DBUS_SESSION_BUS_ADDRESS="unix:path=$E2E_TMP/no-session-bus" start_app
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not appear"

# The program's small viewable window inside the panel's frame: the icon.
docked_icon() {
  local id x y w h panel_frame
  # (Looked up each time: the window manager may still be framing the panel.)
  panel_frame=$(toplevel_of "$E2E_PANEL_WINDOW") || return 1
  for id in $(app_windows); do
    read -r x y w h <<<"$(geometry "$id" 2>/dev/null)"
    [ -n "$h" ] && [ "$w" -le 48 ] && [ "$h" -le 48 ] || continue
    [ "$(toplevel_of "$id")" = "$panel_frame" ] && { echo "$id $x $y $w $h"; return 0; }
  done
  return 1
}
icon=""
wait_until 200 eval 'icon=$(docked_icon)' || { screenshot no-icon; fail "the icon did not dock in xfce4-panel's tray"; }
read -r _ ix iy iw ih <<<"$icon"
pass "the icon docked in xfce4-panel's X11 tray at $ix,$iy"

xdotool windowactivate --sync "$win" key --clearmodifiers Return
wait_until 200 no_window 'Tobrelunv1.3' || fail "dialog still visible after Start"

# A balloon of the program: a window of its own larger than the icon, off
# the panel.
balloon_up() {
  local id x y w h
  for id in $(app_windows); do
    read -r x y w h <<<"$(geometry "$id" 2>/dev/null)"
    [ -n "$h" ] && [ "$w" -gt 60 ] && [ "$h" -gt 30 ] && [ "$w" -lt 600 ] || continue
    echo "$x $y $w $h"; return 0
  done
  return 1
}
balloon=""
wait_until 200 eval 'balloon=$(balloon_up)' || { screenshot no-balloon; fail "no balloon after Start"; }
read -r bx by bw bh <<<"$balloon"
# Hanging from the icon: its tail points at the icon's middle, and it lies
# below, across the icon's column.
[ "$by" -ge "$iy" ] && [ "$by" -le $((iy + ih + 40)) ] && [ "$bx" -le $((ix + iw)) ] \
  && [ $((bx + bw)) -ge "$ix" ] || fail "the balloon at $balloon is not at the icon at $ix,$iy"
pass "the balloon hangs from the icon"

# Two right clicks and a left click on the icon, each while a balloon shows,
# on the icon's upper part, clear of the balloon's tail.
for button in 3 3 1; do
  wait_until 100 balloon_up >/dev/null || fail "no balloon up before a press on the icon"
  xdotool mousemove $((ix + iw / 2)) $((iy + 3)) sleep 0.1 click "$button"
  sleep 0.3
done
win=$(wait_window "Tobrelunv1.3") || fail "the left click on the icon did not bring the dialog back"
# A mastered flag would be written at once; the dialog's return came after
# every press was handled.
[ ! -e "$E2E_APP/dat/WordK1.dat" ] \
  || fail "presses on the icon mastered $(mastered_slots "$E2E_APP/dat/WordK1.dat" 20 | tr '\n' ' ')"
pass "presses on the icon mastered nothing"
