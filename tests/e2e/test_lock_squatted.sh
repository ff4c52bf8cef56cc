#!/usr/bin/env bash
# Another user gets to the program's lock folder in /tmp first: he makes
# /tmp/velmarind-<uid> his own, open to all, with a listener on the
# request socket and the lock file locked, a full queue on it, and keeps
# connecting; he holds the abstract socket name "Velmarind1-<uid>" too, with
# a full queue. The user's start runs all the same, exactly one copy: a
# second start is refused, --toggle and --show reach the user's copy and
# never the squatter.
source "$(dirname "$0")/lib.sh" "$@"
[ "$(id -u)" = 0 ] || { echo "SKIP: needs root to run a process as another user"; exit 0; }
squatter=(setpriv --reuid=65534 --regid=65534 --clear-groups)
# Inside this test's own mount namespace, the folder as the squatter left it.
umount /tmp/velmarind-0
mount -t tmpfs -o mode=0777,uid=65534,gid=65534 tmpfs /tmp/velmarind-0
"${squatter[@]}" /usr/bin/python3 - <<'PY' &
import fcntl, os, socket, time
d = "/tmp/velmarind-0"
lock = open(d + "/Velmarind1.lock", "w")
fcntl.flock(lock, fcntl.LOCK_EX)
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind(d + "/Velmarind1.socket")
s.listen(0)
a = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
a.bind("\0Velmarind1-0")
a.listen(0)
# Fill the queues, then keep knocking.
held = []
while True:
    for name in (d + "/Velmarind1.socket", "\0Velmarind1-0"):
        c = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        c.setblocking(False)
        try:
            c.connect(name)
            held.append(c)
        except OSError:
            c.close()
    time.sleep(0.01)
PY
E2E_PIDS+=($!)
wait_until 100 test -S /tmp/velmarind-0/Velmarind1.socket || fail "the squatter did not take the folder"

start_session
make_program_dir "$E2E_PROGRAM_DIR/dat"
start_app
win=$(wait_window "Tobrelunv1.3") || fail "the user's copy did not start beside the squatter: $(cat "$E2E_TMP/app.log")"
pass "the user's copy started although another user squats the lock folder"

XDG_CONFIG_DIRS="$E2E_XDG_CONFIG" "$E2E_APP/velmarind" >"$E2E_TMP/second.log" 2>&1 &
second=$!
E2E_PIDS+=($second)
box=$(wait_window "^velmarind$") || { kill "$second" 2>/dev/null; fail "a second copy ran beside the first"; }
xdotool windowactivate --sync "$box" key --clearmodifiers Return
wait_gone "$second" || fail "the second copy did not end"
kill -0 "$E2E_APP_PID" || fail "the first copy ended"
pass "a second start is refused: exactly one copy"

# Requests reach the user's copy.
xdotool windowactivate --sync "$win" key --clearmodifiers Return
wait_until 200 no_window 'Tobrelunv1.3' || fail "the dialog stayed after Start"
"$E2E_APP/velmarind" --show || fail "velmarind --show did not reach the copy"
win=$(wait_window "Tobrelunv1.3") || fail "velmarind --show did not bring the dialog back"
# The boss key's request, twice, from the running dialog: hidden, then back.
xdotool windowactivate --sync "$win" key --clearmodifiers Return
wait_until 200 no_window 'Tobrelunv1.3' || fail "the dialog stayed after the second Start"
"$E2E_APP/velmarind" --toggle || fail "velmarind --toggle did not reach the copy"
"$E2E_APP/velmarind" --toggle || fail "velmarind --toggle did not reach the copy"
wait_window "Tobrelunv1.3" >/dev/null || fail "velmarind --toggle did not bring the dialog back"
pass "--show and --toggle reach the user's copy, not the squatter"
