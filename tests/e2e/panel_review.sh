#!/usr/bin/env bash
# The review under a desktop's own panel and notification server (Debian's
# xfce4-panel with xfce4-notifyd, lxqt-panel with lxqt-notificationd), each
# panel offering both roads (the X11 tray and a StatusNotifierWatcher), in a
# private session bus with openbox; the panel starts first, or three seconds
# after the program as at a log-on. Whatever the order, the icon ends up on
# the panel's D-Bus tray and shows in the panel; the animation goes to the
# panel's corner; one bubble shows at a time; a right click on the icon
# opens its menu, whose first item shows the entry again, and the middle
# button shows it again too; no press on the icon masters anything; a click
# on a bubble (on xfce4-notifyd its "已掌握" button: a click on its text
# only closes it) masters exactly the entry it shows; a left click on the
# icon brings the dialog back and stops the bubbles.
#   source panel_review.sh xfce|lxqt first|late <velmarind executable> <program folder>
desktop=$1 order=$2
shift 2
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"

case "$desktop" in
  # xfce4-notifyd shows the default action as a button and closes the
  # bubble on a click on its body; its panel sits at the top of the screen.
  xfce) server_class=xfce4-notifyd corner=(900 0 1024 60) ;;
  # lxqt-notificationd takes a click on the body as the default action; its
  # panel sits at the bottom.
  lxqt) server_class=lxqt-notificationd corner=(900 700 1024 768) ;;
  *) fail "panel_review.sh: xfce or lxqt, not $desktop" ;;
esac

start_session --tray none --dbus desktop
start_notification_server "$desktop"
make_program_dir
# One part per bubble: the word and the note (Flag1 bits: word 2, note 4).
write_settings Time1=1 Time2=1 MaxWord=30 AutoRun=0 Flag1=6 Flag2=0 --level 英语测试 Test.txt
# Twenty entries: no pass ends while the test watches, so a word shown twice
# in a row is a repeat.
for n in $(seq 1 20); do printf '%d\tw%02d\t\tnote %d\tn.\n' "$n" "$n" "$n"; done \
  | write_word_file "$E2E_APP/dat/Test.txt"
progress="$E2E_APP/dat/WordK1.dat"

if [ "$order" = first ]; then
  start_panel "$desktop"
  start_app
  win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not appear"
else
  start_app
  win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not appear without a panel"
  # The panel comes three seconds later, as at a log-on: the wait is the
  # case under test, not a wait for something.
  sleep 3
  start_panel "$desktop"
fi

wait_until 200 sni_registered || fail "the icon did not register with the panel's StatusNotifierWatcher"
wait_until 30 panel_icon_box >/dev/null || { screenshot no-panel-icon; fail "the panel does not show the icon"; }
# On the D-Bus tray the icon has no window of its own: the dialog is the
# program's one window on screen (an icon docked through the X11 tray would
# be another).
[ "$(app_windows | wc -l)" = 1 ] || fail "the program has windows besides the dialog: $(app_windows | tr '\n' ' ')"
pass "the icon is in $desktop's panel, on its D-Bus tray ($order)"

start_outline_sampler
xdotool windowactivate --sync "$win" key --clearmodifiers Return
wait_until 200 no_window 'Tobrelunv1.3' || fail "dialog still visible after Start"
stop_outline_sampler
[ "$(outline_samples_in "${corner[@]}" 100 60)" -gt 0 ] \
  || fail "the animation did not reach the panel's corner: $(sort -u "$E2E_TMP/outline.txt" | tr '\n' ' ')"
pass "the dialog went to the tray, the outline to the panel's corner"

# The server's bubbles on screen (a search made again when a window goes
# away while xdotool looks, as app_search does).
bubbles_shown() {
  local out
  for _ in $(seq 1 20); do
    if out=$(xdotool search --onlyvisible --classname "$server_class" 2>&1); then
      grep -cv 'X Error' <<<"$out" || true
      return 0
    fi
    grep -q 'X Error' <<<"$out" || { echo 0; return 0; }
  done
  echo 0
}
# The hint and at least three entries, with never more than one bubble.
most=0
for _ in $(seq 1 200); do
  d=$(bubbles_shown)
  [ "$d" -gt "$most" ] && most=$d
  notify_calls_at_least 4 && break
  sleep 0.1
done
notify_calls_at_least 4 || fail "fewer than four bubbles after Start: $(cat "$E2E_NOTES")"
[ "$most" = 1 ] || { screenshot bubbles; fail "expected one bubble on screen at a time, saw $most"; }
pass "one bubble at a time across $(notify_calls) bubbles"

# The bodies of the Notify calls from the k-th on (0-based).
bodies_from() { jq -r -s --argjson k "$1" '[.[] | select(.call == "Notify") | .body] | .[$k:] | .[]' "$E2E_NOTES"; }
# True when the entry on screen at the k-th call came again right after it
# (or, when a tick fell between, right after that).
repeated_after() {
  jq -e -s --argjson k "$1" '[.[] | select(.call == "Notify") | .body] | .[$k - 1:$k + 2]
    | length == 3 and ((.[0] == .[1]) or (.[1] == .[2]))' "$E2E_NOTES" >/dev/null
}

# The panel's own right-click path: the icon's menu (a window of the panel's
# client: xfce4-panel's tray plugin runs in a process of its own), its
# first item.
case "$desktop" in xfce) menu_class=wrapper-2.0 ;; lxqt) menu_class=lxqt-panel ;; esac
panel_client_windows() { xdotool search --onlyvisible --classname "$menu_class" 2>/dev/null | sort; }
before_menu=$(panel_client_windows)
menu_window() { comm -13 <(echo "$before_menu") <(panel_client_windows) | head -n1 | grep .; }
click_panel_icon 3
menu=""
wait_until 100 eval 'menu=$(menu_window)' || { screenshot no-menu; fail "a right click on the icon opened no menu"; }
read -r mx my mw mh <<<"$(geometry "$menu")"
# Its first item, whatever the items after it: the middle of the topmost
# one (menus draw a few pixels of frame, then items of a line's height).
xdotool mousemove $((mx + mw / 2)) $((my + 14)) sleep 0.2
# The entry on screen when the item is clicked is the one to come again.
shown=$(notify_calls)
xdotool click 1
wait_until 100 notify_calls_at_least $((shown + 2)) || fail "no bubble after the menu's first item"
repeated_after "$shown" || fail "the menu's first item did not show the entry again: $(bodies_from $((shown - 1)) | tr '\n' ' ')"
pass "the right click's menu showed the entry again"

# (The look for the icon takes a picture of the screen: the entry on screen
# is counted after it, right before the click.)
box=$(settled_panel_icon_box) || fail "the panel no longer shows the icon"
read -r ix iy iw ih <<<"$box"
xdotool mousemove $((ix + iw / 2)) $((iy + ih / 2)) sleep 0.1
shown=$(notify_calls)
xdotool click 2
wait_until 100 notify_calls_at_least $((shown + 2)) || fail "no bubble after the middle button"
repeated_after "$shown" || fail "the middle button did not show the entry again: $(bodies_from $((shown - 1)) | tr '\n' ' ')"
pass "the middle button showed the entry again"
[ ! -e "$progress" ] || fail "presses on the icon mastered $(mastered_slots "$progress" 20 | tr '\n' ' ')"
pass "presses on the icon mastered nothing"

# xfce4-notifyd closes the bubble on a click on its text: that masters
# nothing.
if [ "$desktop" = xfce ]; then
  closed() { jq -s '[.[] | select(.signal == "NotificationClosed")] | length' "$E2E_NOTES"; }
  closed_before=$(closed)
  id=$(xdotool search --onlyvisible --classname "$server_class" 2>/dev/null | head -n1)
  [ -n "$id" ] || fail "no bubble of the server on screen"
  read -r x y w h <<<"$(geometry "$id")"
  xdotool mousemove $((x + w / 2)) $((y + 20)) click 1
  wait_until 100 eval '[ "$(closed)" -gt "$closed_before" ]' || fail "a click on the bubble's text did not close it"
  [ ! -e "$progress" ] || fail "a click on the bubble's text mastered an entry"
  pass "a click on the bubble's text closed it and mastered nothing"
fi

# A click on the bubble as soon as a new one shows: its entry is mastered.
# The word mastered is the one of the last bubble sent before the server
# reported the click.
click_bubble() {
  local id x y w h
  id=$(xdotool search --onlyvisible --classname "$server_class" 2>/dev/null | head -n1)
  [ -n "$id" ] || return 1
  read -r x y w h <<<"$(geometry "$id" 2>/dev/null)"
  [ -n "$h" ] || return 1
  case "$desktop" in
    # The action's button lies along the bubble's bottom edge.
    xfce) xdotool mousemove $((x + w / 2)) $((y + h - 16)) click 1 ;;
    lxqt) xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1 ;;
  esac
}
shown=$(notify_calls)
wait_until 100 notify_calls_at_least $((shown + 1)) || fail "no bubble to click"
wait_until 50 click_bubble || { screenshot no-bubble; fail "no bubble of the server on screen"; }
wait_until 100 test -s "$progress" || { screenshot no-progress; fail "a click on the bubble mastered nothing"; }
mapfile -t flagged < <(mastered_slots "$progress" 20)
[ "${#flagged[@]}" = 1 ] || fail "expected one mastered flag, found ${flagged[*]:-none}"
word=$(printf 'w%02d' "${flagged[0]}")
clicked=$(jq -r -s '(to_entries | map(select(.value.signal == "ActionInvoked")) | .[0].key) as $at
  | [.[:$at][] | select(.call == "Notify") | .body][-1] | split("\n")[0]' "$E2E_NOTES")
[ "$word" = "$clicked" ] || fail "mastered $word while the bubble clicked showed $clicked"
pass "a click on the bubble mastered its entry, $word"

# The left button brings the dialog back and stops the bubbles.
# (lxqt-notificationd may dock an icon of its own in the panel's X11 tray
# around a bubble's click, which moves ours aside: when the dialog did not
# come back and the icon is no longer where it was clicked, the click missed
# it and is made again where the icon now is.)
click_panel_icon 1
if ! win=$(wait_window "Tobrelunv1.3") && [ "$(settled_panel_icon_box)" != "$E2E_PANEL_ICON_CLICKED" ]; then
  click_panel_icon 1
  win=$(wait_window "Tobrelunv1.3")
fi
[ -n "$win" ] || { screenshot no-dialog; fail "a left click on the icon did not bring the dialog back"; }
# No bubble after that: nothing to wait for, so a fixed time tells. Half a
# second for a bubble already on its way, then more than two ticks (Time1
# and Time2 are 1 s).
sleep 0.5
shown=$(notify_calls)
sleep 2.5
[ "$(notify_calls)" = "$shown" ] || fail "bubbles went on after the dialog came back"
pass "a left click brought the dialog back and stopped the bubbles"

# "退出" from 开始 with the part-2 boxes disabled: 1000, 1001 1003 1004 1002,
# 1011, 关于, 退出.
press_after_tabs "$win" 8
wait_gone "$E2E_APP_PID" || { screenshot exit-failed; fail "program did not end through 退出"; }
pass "the program ended through 退出"
