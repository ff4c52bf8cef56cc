#!/usr/bin/env bash
# The program under Debian's own KDE Plasma shell on X11: plasmashell (its
# panel with the system tray, and Plasma's own notifications) with kded5
# (which holds the StatusNotifierWatcher), openbox as the window manager, in
# a private session bus. The icon goes to Plasma's tray over D-Bus; the
# bubbles come one at a time as Plasma's notifications, titled Velmarind; a
# click on a bubble's body masters exactly its entry; the item's Activate
# brings the dialog back; the boss key (the X11 grab on an X11 session)
# hides and shows.
source "$(dirname "$0")/lib.sh" "$@"
start_session --tray none --dbus desktop
start_plasma
pass "plasmashell up with its tray host and notifications in $E2E_PLASMA_MS ms"

make_program_dir
write_settings Time1=1 Time2=1 MaxWord=30 AutoRun=0 Flag1=6 Flag2=0 --level 英语测试 Test.txt
for n in $(seq 1 20); do printf '%d\tw%02d\t\tnote %d\tn.\n' "$n" "$n" "$n"; done | write_word_file "$E2E_APP/dat/Test.txt"
progress="$E2E_APP/dat/WordK1.dat"
start_app
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not appear"
wait_until 200 sni_registered || fail "the icon did not register with Plasma's StatusNotifierWatcher"
pass "the icon is on Plasma's tray (StatusNotifierItem)"

xdotool windowactivate --sync "$win" key --clearmodifiers Return
wait_until 200 no_window 'Tobrelunv1.3' || fail "dialog still visible after Start"
wait_until 300 notify_calls_at_least 4 || fail "fewer than four bubbles: $(cat "$E2E_NOTES")"
notes_hold '[.[] | select(.call == "Notify")] | all(.summary == "Velmarind" and .app == "Velmarind")' \
  "a bubble without the program's title"
notes_hold '[.[] | select(.call == "Notify")][1:] | all(.replaces > 0)' "a bubble did not replace the one before"
pass "bubbles came as Plasma's notifications, each replacing the one before, titled Velmarind"

# A click on the body of the bubble as soon as a new one shows: its entry
# is mastered, none other.
shown=$(notify_calls)
wait_until 100 notify_calls_at_least $((shown + 1)) || fail "no bubble to click"
box=""
wait_until 100 eval 'box=$(plasma_popup)' || { screenshot no-popup; fail "no Plasma popup on screen"; }
read -r x y w h <<<"$box"
xdotool mousemove $((x + w / 3)) $((y + h * 2 / 3)) click 1
word=$(mastered_the_clicked "$progress" 20)
pass "a click on the bubble's body mastered its entry, $word"

# A left click on the icon in Plasma's panel (the widest of plasmashell's
# windows, along the bottom) brings the dialog back and stops the bubbles.
E2E_PANEL_WINDOW=$(for id in $(xdotool search --onlyvisible --classname plasmashell 2>/dev/null); do
    read -r _ y w _ <<<"$(geometry "$id" 2>/dev/null)"
    [ "${y:-0}" -gt 600 ] && echo "${w:-0} $id"
  done | sort -n | tail -n1 | cut -d' ' -f2)
[ -n "$E2E_PANEL_WINDOW" ] || { screenshot no-panel; fail "no Plasma panel on screen"; }
click_panel_icon 1
win=$(wait_window "Tobrelunv1.3") || { screenshot no-dialog; fail "a left click on the icon did not bring the dialog back"; }
no_more_bubbles || fail "bubbles went on after the dialog came back"
pass "a left click on the icon in Plasma's panel brought the dialog back and stopped the bubbles"

# The boss key: the X11 grab on this X11 session. Twice from the tray:
# the bubbles stop, then the dialog comes back.
xdotool windowactivate --sync "$win" key --clearmodifiers Return
wait_until 200 no_window 'Tobrelunv1.3' || fail "dialog still visible after the second Start"
shown=$(notify_calls)
wait_until 100 notify_calls_at_least $((shown + 1)) || fail "no bubble after the second Start"
xdotool key --clearmodifiers shift+grave
no_more_bubbles || fail "the boss key did not stop the bubbles"
xdotool key --clearmodifiers shift+grave
win=$(wait_window "Tobrelunv1.3") || fail "the boss key did not bring the dialog back"
pass "the boss key hid everything and brought the dialog back"
kill -TERM "$E2E_APP_PID"
wait_gone "$E2E_APP_PID" || fail "the program did not end"
