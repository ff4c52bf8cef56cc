#!/usr/bin/env bash
# The main dialog while it shows: its frame is centred on the screen at the
# first show and it comes back exactly where it left; the tray icon answers
# while it shows (a left click raises it over another window, hovering shows
# the tooltip); a dialog the window manager minimised comes back un-minimised
# through a tray click and through the boss key.
source "$(dirname "$0")/lib.sh" "$@"
start_session
make_program_dir
write_settings AutoRun=0 Time1=30 --level 英语测试 Test.txt
printf '1\tcat\t/kæt/\t猫\tn.\n2\tdog\t/dɒɡ/\t狗\tn.\n' | write_word_file "$E2E_APP/dat/Test.txt"
start_app
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not appear"
wait_until 200 icon_docked || fail "icon not docked"

centred() {
  local ext l r t b x y w h wx wy ww wh
  ext=$(frame_extents "$win"); [ -n "$ext" ] || return 1
  read -r l r t b <<<"$ext"
  read -r x y w h <<<"$(geometry "$win")"
  read -r wx wy ww wh <<<"$(xprop -root _NET_WORKAREA | sed -n 's/.*= *//p' | tr -d ',' | awk '{print $1, $2, $3, $4}')"
  local fx=$((x - l)) fy=$((y - t)) fw=$((w + l + r)) fh=$((h + t + b))
  local ex=$((wx + (ww - fw) / 2)) ey=$((wy + (wh - fh) / 2))
  centre_report="frame at $fx,$fy ${fw}x${fh}, centred would be $ex,$ey"
  [ $((fx - ex)) -ge -1 ] && [ $((fx - ex)) -le 1 ] && [ $((fy - ey)) -ge -1 ] && [ $((fy - ey)) -le 1 ]
}
wait_until 200 centred || { screenshot not-centred; fail "first show not centred: $centre_report"; }
pass "first show centred counting the frame"
# Moved by the user, then into the tray and back (by the icon and by the
# boss key): the same place each time.
xdotool windowmove --sync "$win" 423 170 || true
wait_until 200 eval '[ "$(geometry "$win" | cut -d" " -f1-2)" = "423 170" ]' || fail "could not move the dialog"
first=$(geometry "$win")
for road in click click boss; do
  xdotool windowactivate --sync "$win" key --clearmodifiers Return
  wait_until 200 no_window 'Tobrelunv1.3' || fail "dialog still visible after Start"
  if [ "$road" = click ]; then
    click_icon 1
  else
    boss_key_round_trip
  fi
  win=$(wait_window "Tobrelunv1.3") || fail "$road did not bring the dialog back"
  wait_until 200 eval '[ "$(geometry "$win")" = "$first" ]' || fail "$road: back at $(geometry "$win"), left at $first"
done
pass "comes back exactly where it left"

# Another window covers the dialog; a left click on the icon raises it.
xmessage -geometry 700x500+100+80 "covering window" &
E2E_PIDS+=($!)
cover=$(wait_window "^xmessage$") || fail "no covering window"
xdotool windowactivate --sync "$cover"
wait_until 200 eval '[ "$(xdotool getactivewindow)" = "$cover" ]' || fail "covering window not active"
click_icon 1
wait_until 200 eval '[ "$(xdotool getactivewindow)" = "$win" ]' || { screenshot still-covered; fail "a click on the icon while the dialog shows did not raise it"; }
pass "a left click on the icon raises the shown dialog"

# Hovering the icon shows its tooltip while the dialog shows.
icon=$(icon_window)
tooltip_shown() {
  local id
  for id in $(app_windows); do
    [ "$id" = "$win" ] || [ "$id" = "$icon" ] && continue
    xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q TOOLTIP && return 0
  done
  return 1
}
read -r ix iy iw ih <<<"$(geometry "$icon")"
# A move onto the icon and a small one on it a moment later, as a hand moves.
xdotool mousemove $((ix + iw / 2 - 2)) $((iy + ih / 2 - 2)) sleep 0.2 mousemove $((ix + iw / 2)) $((iy + ih / 2))
wait_until 100 tooltip_shown || { screenshot no-tooltip; fail "no tooltip on the icon while the dialog shows"; }
pass "the icon's tooltip shows while the dialog shows"
xdotool mousemove 10 10

# Minimised by the window manager: the icon and the boss key bring it back.
is_iconic() { xprop -id "$win" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_HIDDEN; }
for road in click boss; do
  xdotool windowminimize --sync "$win"
  wait_until 200 is_iconic || fail "$road: the window manager did not minimise the dialog"
  if [ "$road" = click ]; then
    click_icon 1
  else
    boss_key_round_trip
  fi
  wait_until 200 eval '! is_iconic' || { screenshot still-minimised; fail "$road: the dialog stays minimised"; }
  win=$(wait_window "Tobrelunv1.3") || fail "$road: dialog not visible"
  wait_until 200 eval '[ "$(xdotool getactivewindow)" = "$win" ]' || fail "$road: dialog not active"
  pass "$road brings a minimised dialog back"
done
kill -TERM "$E2E_APP_PID"
wait_gone "$E2E_APP_PID" || fail "program did not end on SIGTERM"
