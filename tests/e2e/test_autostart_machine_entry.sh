#!/usr/bin/env bash
# Run at log-on for a normal user (nobody) of an installed copy, where root
# left a machine-wide entry in the first folder of XDG_CONFIG_DIRS (a
# temporary folder owned by root, read-only to the user): the first start
# registers nothing; ticking "开机运行" writes the user's own entry; unticking
# cannot remove root's, so the user's entry turns into a hidden one (which
# the session reads in place of root's), a message in the window says so,
# root's entry is untouched and AutoRun=0 is stored.
source "$(dirname "$0")/lib.sh" "$@"
[ "$(id -u)" = 0 ] || { echo "skip: needs root to make the machine-wide entry another user's"; exit 77; }
install_prefix
make_user_home
home=$E2E_HOME
machine="$E2E_XDG_CONFIG/autostart/Velmarind.desktop"
mkdir -p "$E2E_XDG_CONFIG/autostart"
printf '[Desktop Entry]\nType=Application\nName=Velmarind\nExec="%s"\n' "$E2E_PREFIX/bin/velmarind" >"$machine"
chmod 755 "$E2E_XDG_CONFIG" "$E2E_XDG_CONFIG/autostart"
chmod 644 "$machine"
cp "$machine" "$E2E_TMP/machine.before"
own="$home/.config/autostart/Velmarind.desktop"
ini="$home/.local/share/velmarind/dat/Velmarind.ini"

start_session
start_installed
win=$(wait_window "Tobrelunv1.3") || { screenshot no-dialog; fail "main dialog did not appear: $(cat "$E2E_TMP/app.log")"; }
[ "$(ini_get "$ini" Setting AutoRun)" = 0 ] || fail "the first start has AutoRun on"
[ ! -e "$own" ] || fail "the first start wrote an entry of the user's"
pass "first start: nothing registered"

# 开机运行 is 18 Tabs from 开始.
press_after_tabs "$win" 18
wait_until 100 test -f "$own" || fail "ticking wrote no entry of the user's"
grep -qx "Exec=\"$E2E_PREFIX/bin/velmarind\"" "$own" || fail "the user's entry: $(cat "$own")"
[ "$(ini_get "$ini" Setting AutoRun)" = 1 ] || fail "AutoRun=1 not stored"
pass "ticked: the user's own entry"

# Unticking: the focus is still on the box.
xdotool key --clearmodifiers space
box=$(wait_window '^velmarind$') || { screenshot no-box; fail "no message about the entry that stays: $(cat "$E2E_TMP/app.log")"; }
screenshot autostart-stays
grep -qx 'Hidden=true' "$own" || fail "the user's entry does not hide root's: $(cat "$own")"
desktop-file-validate "$own" || fail "the hiding entry is invalid"
cmp -s "$machine" "$E2E_TMP/machine.before" || fail "root's entry changed"
[ "$(ini_get "$ini" Setting AutoRun)" = 0 ] || fail "AutoRun=0 not stored"
grep -q "cannot remove the log-on entry $machine" "$E2E_TMP/app.log" || fail "the log does not name root's entry: $(cat "$E2E_TMP/app.log")"
pass "unticked: root's entry stays, hidden for the user, and the window says so"
xdotool windowactivate --sync "$box" key Return
wait_until 100 no_window '^velmarind$' || fail "the message did not close"
kill -TERM "$E2E_APP_PID"
wait_gone "$E2E_APP_PID" || fail "the program did not end"
