#!/usr/bin/env bash
# A Wayland session: sway (headless, software rendering) with Xwayland, its
# swaybar as the StatusNotifierItem host (and watcher), dunst as the
# notification server, and a stand-in of the desktop's global-shortcuts
# portal, on a private session bus; sway refuses root, so the session and
# the program run as an unprivileged user (nobody). The program runs on
# Xwayland: it starts, its icon registers with swaybar, bubbles come one at
# a time, invoking a bubble's action masters its entry; it binds the boss
# key through the portal (Shift + the key below Esc asked for), and the
# portal's Activated hides everything and brings it back; `velmarind
# --toggle` does the same, and `velmarind --show` brings the dialog back.
source "$(dirname "$0")/lib.sh" "$@"
command -v dunst >/dev/null || fail "dunst is not installed (scripts/setup.sh installs it)"
start_sway_session
# The seat's keyboard, there for the whole session as a user's own is.
hold_seat_keyboard
# swaybar is the StatusNotifierItem watcher and host.
wait_until 300 bus_has_name org.kde.StatusNotifierWatcher || fail "swaybar did not offer a StatusNotifierWatcher"
pass "sway runs headless with Xwayland on $DISPLAY and swaybar as the tray host"

# dunst on Xwayland: its Wayland output crashes in Debian 12's dunst when a
# notification's action is invoked.
WAYLAND_DISPLAY= start_dunst
start_notification_log
E2E_PORTAL_LOG="$E2E_TMP/portal.jsonl"
/usr/bin/python3 "$E2E_DIR/global_shortcuts_portal.py" "$E2E_PORTAL_LOG" >"$E2E_TMP/portal.log" 2>&1 &
E2E_PIDS+=($!)
wait_until 300 bus_has_name org.freedesktop.portal.Desktop || fail "the portal stand-in did not start"

make_sway_program
start_sway_app
# The program's own request: another start of it, as the user.
velmarind_request() { as_session_user "$E2E_APP/velmarind" "$@"; }

win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not appear on Xwayland: $(cat "$E2E_TMP/app.log")"
wait_until 200 sni_registered || fail "the icon did not register with swaybar"
pass "the program runs on Xwayland with its icon on swaybar"

# The boss key through the portal: one shortcut, Shift + the key below Esc.
portal_bound() { jq -s -e '[.[] | select(.call == "BindShortcuts")] | length == 1' "$E2E_PORTAL_LOG" >/dev/null; }
wait_until 200 portal_bound || fail "the boss key was not bound through the portal: $(cat "$E2E_PORTAL_LOG")"
jq -s -e '[.[] | select(.call == "BindShortcuts")][0].shortcuts
          | length == 1 and .[0].id == "boss-key" and .[0].preferred_trigger == "SHIFT+grave"
            and (.[0].description | length > 0)' "$E2E_PORTAL_LOG" >/dev/null \
  || fail "unexpected shortcut asked for: $(cat "$E2E_PORTAL_LOG")"
pass "the boss key is bound through the portal"

# Start, by one press of Return through the compositor into the dialog,
# focused first as a user's click on it would (a window that comes back is
# not always given the focus at once on a loaded machine).
start_review() {
  sway_focus '^Tobrelunv1\.3$'
  as_session_user wtype -k Return
  wait_until 100 no_window Tobrelunv1.3 || fail "Start's Return did not take the dialog away"
}
start_review
# The hint and then entries, never more than one bubble on screen.
bubbles_one_at_a_time 4
pass "bubbles came one at a time ($(notify_calls))"
word=$(master_bubble_by "$E2E_APP/dat/WordK1.dat" 20 dunstctl action 0)
pass "the bubble's action mastered $word"

# The boss key, pressed twice: the icon and its bubble go and the bubbles
# stop, then the dialog comes back. Pressed by the portal, then by
# velmarind --toggle. (swaybar lists an item by its owner's bus connection,
# which stays, so the icon's going is seen in the bubble it takes along.)
press_portal() {
  dbus-send --session --print-reply --dest=org.freedesktop.portal.Desktop /org/freedesktop/portal/desktop \
    org.velmarind.test.Portal.Press string:boss-key | grep -q 'uint32 1' || fail "the portal found no session to press"
}
close_calls() { jq -s '[.[] | select(.call == "CloseNotification")] | length' "$E2E_NOTES"; }
boss_round_trip() {
  local how=$1 closes
  closes=$(close_calls)
  $how
  wait_until 100 eval '[ "$(close_calls)" -gt "$closes" ]' || fail "$how: the boss key did not take the bubble away"
  no_more_bubbles || fail "$how: bubbles went on while hidden"
  $how
  win=$(wait_window "Tobrelunv1.3") || fail "$how: the dialog did not come back"
  pass "$how hid everything and brought it back"
}
boss_round_trip press_portal
toggle() { velmarind_request --toggle || fail "velmarind --toggle failed"; }
start_review
boss_round_trip toggle

# --show: the dialog comes back out of the tray.
start_review
velmarind_request --show || fail "velmarind --show failed"
win=$(wait_window "Tobrelunv1.3") || fail "velmarind --show did not bring the dialog back"
pass "velmarind --show brought the dialog back"

kill -TERM "$E2E_APP_PID"
wait_gone "$E2E_APP_PID" || fail "the program did not end on SIGTERM"
jq -s -e '[.[] | select(.call == "Close")] | length == 1' "$E2E_PORTAL_LOG" >/dev/null \
  || fail "the portal session was not closed at the end: $(cat "$E2E_PORTAL_LOG")"
pass "the program ended and closed its portal session"

# The next start finds the key the desktop holds from before and does not
# bind it again (a desktop may ask, or open its settings, at each binding).
start_sway_app "$E2E_TMP/app2.log"
win=$(wait_window "Tobrelunv1.3") || fail "second start: main dialog did not appear: $(cat "$E2E_TMP/app2.log")"
listed_twice() { jq -s -e '[.[] | select(.call == "ListShortcuts" and (.listed | index("boss-key")))] | length == 1' "$E2E_PORTAL_LOG" >/dev/null; }
wait_until 200 listed_twice || fail "second start: the program did not ask what is bound: $(cat "$E2E_PORTAL_LOG")"
sleep 0.5  # room for a BindShortcuts that must not come
jq -s -e '[.[] | select(.call == "BindShortcuts")] | length == 1' "$E2E_PORTAL_LOG" >/dev/null \
  || fail "second start: the key was bound again: $(cat "$E2E_PORTAL_LOG")"
start_review
boss_round_trip press_portal
pass "the next start uses the key bound before without binding it again"
kill -TERM "$E2E_APP_PID"
wait_gone "$E2E_APP_PID" || fail "the second start did not end on SIGTERM"
