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
for tool in sway swaybar Xwayland wtype dunst; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup.sh installs it)"
done

# The user's own folders: sway wants a runtime folder of its own user.
chmod 755 "$E2E_TMP"
wl="$E2E_TMP/wl"
mkdir -p "$wl/home" "$wl/run"
chmod 700 "$wl/run"
as_user=()
if [ "$(id -u)" = 0 ]; then
  chown -R 65534:65534 "$wl"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
export XDG_RUNTIME_DIR="$wl/run" HOME="$wl/home"
unset DISPLAY
# Runs a command as the session's user, in the session's environment (no
# window system chosen for it: the session's programs choose their own).
# Programs that the test stops later are started the same way, written out,
# so that their process id is their own.
as_session_user() { "${as_user[@]}" env -u QT_QPA_PLATFORM HOME="$HOME" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" "$@"; }

# A session bus that the test's own tools (run as root) may use beside the
# session's user.
cat >"$wl/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$wl/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
dbus-daemon --config-file="$wl/bus.conf" --nofork --nopidfile >"$E2E_TMP/dbus.log" 2>&1 &
E2E_PIDS+=($!)
wait_until 300 test -S "$wl/bus" || fail "session bus did not start: $(cat "$E2E_TMP/dbus.log")"
chmod 777 "$wl/bus"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$wl/bus"

# sway writes its session's environment (DISPLAY of its Xwayland,
# WAYLAND_DISPLAY, SWAYSOCK) where the test reads it.
cat >"$wl/sway.conf" <<EOF
xwayland enable
output HEADLESS-1 resolution 1024x768 position 0 0
bar {
  position bottom
  tray_output *
}
exec env > $wl/home/session.env
EOF
"${as_user[@]}" env -u QT_QPA_PLATFORM HOME="$HOME" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
  sway -c "$wl/sway.conf" >"$E2E_TMP/sway.log" 2>&1 &
E2E_PIDS+=($!)
wait_until 300 grep -qs '^SWAYSOCK=' "$wl/home/session.env" || fail "sway did not start: $(tail -20 "$E2E_TMP/sway.log")"
for var in DISPLAY WAYLAND_DISPLAY SWAYSOCK; do
  value=$(sed -n "s/^$var=//p" "$wl/home/session.env")
  [ -n "$value" ] || fail "sway's session has no $var"
  export "$var=$value"
done
# Xwayland's end goes with this test (it outlives sway for a moment).
xwayland_pid=$(tr -d ' \n\0' <"/tmp/.X${DISPLAY#:}-lock" 2>/dev/null || true)
[ -z "$xwayland_pid" ] || E2E_PIDS+=($xwayland_pid)
# The test's X tools (xdotool, run as root) may look at the user's Xwayland.
as_session_user DISPLAY="$DISPLAY" xhost +si:localuser:root >/dev/null || fail "xhost could not let the test in"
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

make_program_dir
write_settings Time1=1 Time2=1 MaxWord=30 AutoRun=0 Flag1=6 Flag2=0 --level 英语测试 Test.txt
for n in $(seq 1 20); do printf '%d\tw%02d\t\tnote %d\tn.\n' "$n" "$n" "$n"; done \
  | write_word_file "$E2E_APP/dat/Test.txt"
[ ${#as_user[@]} = 0 ] || chown -R 65534:65534 "$E2E_APP"
# As the session starts a program: no platform chosen for it.
"${as_user[@]}" env -u QT_QPA_PLATFORM HOME="$HOME" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" XDG_CONFIG_DIRS="$E2E_XDG_CONFIG" XDG_CONFIG_HOME="$HOME/.config" \
  XDG_DATA_HOME="$HOME/.local/share" XDG_SESSION_TYPE=wayland "$E2E_APP/velmarind" >"$E2E_TMP/app.log" 2>&1 &
E2E_APP_PID=$!
E2E_PIDS+=($E2E_APP_PID)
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

# Start, by a key press through the compositor into the dialog, focused
# first as a user's click on it would (a window that comes back is not
# always given the focus at once on a loaded machine). Each wtype brings a
# keyboard of its own, whose keymap reaches Xwayland as a keymap change,
# and the first key after one can be lost there: a Shift goes first and
# the Return follows from the same keyboard.
start_review() {
  wait_until 100 eval 'swaymsg "[title=\"^Tobrelunv1\.3$\"] focus" >/dev/null 2>&1; sleep 0.1;
    as_session_user wtype -k Shift_L -s 300 -k Return && no_window Tobrelunv1.3' \
    || fail "Start did not take the dialog away"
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
"${as_user[@]}" env -u QT_QPA_PLATFORM HOME="$HOME" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" XDG_CONFIG_DIRS="$E2E_XDG_CONFIG" XDG_CONFIG_HOME="$HOME/.config" \
  XDG_DATA_HOME="$HOME/.local/share" XDG_SESSION_TYPE=wayland "$E2E_APP/velmarind" >"$E2E_TMP/app2.log" 2>&1 &
E2E_APP_PID=$!
E2E_PIDS+=($E2E_APP_PID)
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
