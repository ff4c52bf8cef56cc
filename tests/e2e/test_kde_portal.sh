#!/usr/bin/env bash
# The boss key on KDE Plasma's portal road: Debian's own xdg-desktop-portal
# with its KDE backend (and KDE's shortcut daemon, which the bus starts), on
# a private session bus. The program takes the portal road as on a Wayland
# session (XDG_SESSION_TYPE=wayland) and runs through X11 as it does there.
# Plasma 5.27's backend answers BindShortcuts with success and no shortcut:
# that binds nothing, so the program keeps its X11 grab, says so, and
# Shift + the key below Esc still hides and shows it. It asks what is bound
# (ListShortcuts) before it binds, and keeps what the bind came to, so that
# the next start does not bind again (which would open KDE's shortcut
# settings at every start).
source "$(dirname "$0")/lib.sh" "$@"
portal=/usr/libexec/xdg-desktop-portal
[ -x "$portal" ] && [ -e /usr/share/xdg-desktop-portal/portals/kde.portal ] \
  || fail "xdg-desktop-portal and xdg-desktop-portal-kde are not installed (scripts/setup.sh --test installs them)"
start_session --dbus desktop
export XDG_CURRENT_DESKTOP=KDE
# KDE's backend opens System Settings' Shortcuts page at each bind through
# xdg-open: the one the services of the bus find first writes down what it
# was asked to open.
mkdir -p "$E2E_TMP/bin"
printf '#!/bin/sh\necho "$*" >>"%s"\n' "$E2E_TMP/opened.log" >"$E2E_TMP/bin/xdg-open"
chmod +x "$E2E_TMP/bin/xdg-open"
: >"$E2E_TMP/opened.log"
opened_is() { [ "$(wc -l <"$E2E_TMP/opened.log")" = "$1" ]; }
desktop_env env PATH="$E2E_TMP/bin:$PATH" \
  bash -c 'dbus-update-activation-environment DISPLAY XDG_CURRENT_DESKTOP XDG_RUNTIME_DIR QT_QPA_PLATFORM PATH' \
  || fail "the session bus did not take the display"
dbus-monitor --session "interface='org.freedesktop.portal.GlobalShortcuts'" >"$E2E_TMP/portal-calls.log" 2>&1 &
E2E_PIDS+=($!)
desktop_env "$portal" >"$E2E_TMP/portal.log" 2>&1 &
E2E_PIDS+=($!)
wait_until 300 bus_has_name org.freedesktop.portal.Desktop || fail "xdg-desktop-portal did not start: $(tail -5 "$E2E_TMP/portal.log")"

make_program_dir
printf '1\tcat\t/kæt/\t猫\tn.\n2\tdog\t/dɒɡ/\t狗\tn.\n' | write_word_file "$E2E_APP/dat/Test.txt"
write_settings AutoRun=0 Time1=30 Flag1=3 --level 英语测试 Test.txt
XDG_SESSION_TYPE=wayland start_app
wait_window "Tobrelunv1.3" >/dev/null || fail "main dialog did not appear"
wait_until 200 icon_docked || fail "no icon"

answered() { grep -q 'the desktop portal answered without binding the boss key' "$E2E_TMP/app.log"; }
wait_until 600 answered || fail "the portal's empty answer was not seen: $(cat "$E2E_TMP/app.log")"
grep -q 'the desktop portal bound the boss key' "$E2E_TMP/app.log" && fail "an empty answer was taken for a bound key"
grep -q 'the boss key stays on the X11 grab' "$E2E_TMP/app.log" || fail "the log does not say the X11 grab stays: $(cat "$E2E_TMP/app.log")"
pass "KDE's empty BindShortcuts answer binds nothing, and the program says the X11 grab stays"

calls=$(grep -o 'member=\(CreateSession\|ListShortcuts\|BindShortcuts\)' "$E2E_TMP/portal-calls.log" | sed 's/member=//' | tr '\n' ' ')
[ "$calls" = "CreateSession ListShortcuts BindShortcuts " ] || fail "portal calls: $calls"
pass "the program asks what is bound before it binds"
wait_until 100 opened_is 1 || fail "KDE's backend opened no page at the bind: $(cat "$E2E_TMP/opened.log")"

key_grabbed 49 || fail "the X11 grab was given up"
boss_key_round_trip shift+grave
wait_window "Tobrelunv1.3" >/dev/null || fail "the boss key did not bring the dialog back"
wait_until 100 icon_docked || fail "the icon did not come back"
pass "Shift + the key below Esc hides and shows through the X11 grab"
kill -TERM "$E2E_APP_PID"
wait_gone "$E2E_APP_PID" || fail "the program did not end"

# A start on the portal road, up to the log's word on the X11 grab, and the
# portal calls of all starts so far.
start_on_portal_road() {
  XDG_SESSION_TYPE=wayland start_app
  wait_window "Tobrelunv1.3" >/dev/null || fail "$1: main dialog did not appear: $(cat "$E2E_TMP/app.log")"
  stays() { grep -q 'the boss key stays on the X11 grab' "$E2E_TMP/app.log"; }
  wait_until 600 stays || fail "$1: the log does not say the X11 grab stays: $(cat "$E2E_TMP/app.log")"
  sleep 0.5  # room for a BindShortcuts that must not come
  grep -q 'the desktop portal bound the boss key' "$E2E_TMP/app.log" && fail "$1: the key is said to be bound"
  calls=$(grep -o 'member=\(CreateSession\|ListShortcuts\|BindShortcuts\)' "$E2E_TMP/portal-calls.log" | sed 's/member=//' | tr '\n' ' ')
}
stop_app() {
  kill -TERM "$E2E_APP_PID"
  wait_gone "$E2E_APP_PID" || fail "$1: the program did not end"
}
first="CreateSession ListShortcuts BindShortcuts "

# The next start: the backend still lists nothing, and binding again would
# open KDE's shortcut settings at every start. The program does not bind
# again, says why and how to have it asked again, and keeps the X11 grab.
start_on_portal_road "second start"
[ "$calls" = "${first}CreateSession ListShortcuts " ] || fail "second start: portal calls: $calls"
grep -q 'it is not asked again.*remove PortalBind from \[Setting\]' "$E2E_TMP/app.log" \
  || fail "second start: the log does not say how to have the portal asked again: $(cat "$E2E_TMP/app.log")"
opened_is 1 || fail "second start: the desktop opened a page again: $(cat "$E2E_TMP/opened.log")"
pass "the next start asks what is bound and does not bind again, and nothing opens"
key_grabbed 49 || fail "second start: the X11 grab was given up"
boss_key_round_trip shift+grave
wait_window "Tobrelunv1.3" >/dev/null || fail "second start: the boss key did not bring the dialog back"
pass "the next start keeps the boss key on the X11 grab"
stop_app "second start"
# What the first bind came to is kept for this desktop and portal version.
ini=$E2E_APP/dat/Velmarind.ini
[ "$(ini_get "$ini" Setting PortalBind)" = "KDE/1/empty" ] || fail "the empty bind was not kept: $(cat "$ini")"
pass "the settings file keeps that KDE's portal bound nothing"

# With the value removed, as the log says, the portal is asked again.
sed -i '/^PortalBind=/d' "$ini"
start_on_portal_road "third start"
[ "$calls" = "${first}CreateSession ListShortcuts ${first}" ] || fail "third start: portal calls: $calls"
wait_until 100 opened_is 2 || fail "third start: KDE's backend opened no page: $(cat "$E2E_TMP/opened.log")"
[ "$(ini_get "$ini" Setting PortalBind)" = "KDE/1/empty" ] || fail "third start: the empty bind was not kept: $(cat "$ini")"
pass "without the kept value the portal is asked to bind again"
stop_app "third start"
