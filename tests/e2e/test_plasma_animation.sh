#!/usr/bin/env bash
# The outline that flies between the dialog and the tray under Debian's own
# KDE Plasma on X11 with KWin as the window manager and compositor, its
# default effects on (as on a graphics card), and the program in the
# environment and colours of a Plasma session: on its way to the tray and
# back the screen shows the outline's line in the selection colour and,
# inside it, what is behind; with KWin's compositing suspended too.
source "$(dirname "$0")/lib.sh" "$@"
start_session --tray none --dbus desktop --wm kwin
start_plasma
pass "KWin composites; plasmashell up in $E2E_PLASMA_MS ms"

make_program_dir
write_settings Time1=1 Time2=1 MaxWord=30 AutoRun=0 Flag1=6 Flag2=0 --level 英语测试 Test.txt
for n in $(seq 1 20); do printf '%d\tw%02d\t\tnote %d\tn.\n' "$n" "$n" "$n"; done | write_word_file "$E2E_APP/dat/Test.txt"
write_plasma_colours
start_app
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not appear"
wait_until 200 sni_registered || fail "the icon did not register with Plasma's StatusNotifierWatcher"

# Start: the outline flies from the dialog to the screen's corner, where
# Plasma's tray is.
to_tray() {
  focus_window "$win"
  wait_screen_still
  start_outline_pixels "$E2E_TMP/$1.jsonl" "$E2E_HIGHLIGHT"
  xdotool key --clearmodifiers Return
  wait_until 200 no_window 'Tobrelunv1.3' || fail "dialog still visible after Start"
  stop_outline_pixels
}
# The boss key twice: the first press stops the bubbles and takes the last
# one away; once Plasma's popup has gone from the corner, the second brings
# the dialog back, the outline flying from the corner to it.
from_tray() {
  xdotool key --clearmodifiers shift+grave
  no_more_bubbles || fail "the boss key did not stop the bubbles"
  wait_until 100 eval '! plasma_popup >/dev/null' || { screenshot popup-stays; fail "Plasma's popup stayed"; }
  wait_screen_still  # its fading out
  start_outline_pixels "$E2E_TMP/$1.jsonl" "$E2E_HIGHLIGHT"
  xdotool key --clearmodifiers shift+grave
  win=$(wait_window "Tobrelunv1.3") || fail "the boss key did not bring the dialog back"
  stop_outline_pixels
}

# Round trips until each way has shown its line: the outline flies for a
# fifth of a second, and a loaded machine's software compositor may draw a
# new window's first frame only that late; a line never drawn in three
# round trips is the fault (the outline as a tooltip was drawn in none). A
# shape or a covered inside fails at the first look.
#   round_trips <what the compositing is>
round_trips() {
  local try to="" from=""
  for try in 1 2 3; do
    to_tray "$1-to-tray-$try"
    if [ -z "$to" ] && outline_drawn_right "the flight into the tray, $1"; then to=$E2E_OUTLINE_SEEN; fi
    [ -n "$to" ] || echo "note: try $try: $E2E_OUTLINE_SEEN" >&2
    from_tray "$1-from-tray-$try"
    if [ -z "$from" ] && outline_drawn_right "the flight out of the tray, $1"; then from=$E2E_OUTLINE_SEEN; fi
    [ -n "$from" ] || echo "note: try $try: $E2E_OUTLINE_SEEN" >&2
    [ -z "$to" ] || [ -z "$from" ] || break
  done
  [ -n "$to" ] || fail "in three flights into the tray, $1, the line was never drawn"
  [ -n "$from" ] || fail "in three flights out of the tray, $1, the line was never drawn"
  pass "into the tray, $1: $to"
  pass "out of the tray, $1: $from"
}

round_trips "under KWin's compositing"
kwin_compositor suspend
wait_until 100 eval '! kwin_compositing' || fail "KWin's compositing did not stop"
round_trips "without compositing"

kill -TERM "$E2E_APP_PID"
wait_gone "$E2E_APP_PID" || fail "the program did not end"
