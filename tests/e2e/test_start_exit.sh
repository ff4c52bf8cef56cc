#!/usr/bin/env bash
# The program starts as a user starts it, refuses a second copy, shows its
# dialog, and ends through "退出" reached with the keyboard.
source "$(dirname "$0")/lib.sh" "$@"
start_session
make_program_dir "$E2E_PROGRAM_DIR/dat"
start_app
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not appear"
pass "main dialog shown"

# A second copy shows its message and ends when it is closed.
before=$(sha256sum "$E2E_APP/dat/Velmarind.ini" | cut -d' ' -f1)
XDG_CONFIG_DIRS="$E2E_XDG_CONFIG" "$E2E_APP/velmarind" >"$E2E_TMP/second.log" 2>&1 &
second=$!
E2E_PIDS+=($second)
box=$(wait_window "^velmarind$") || fail "second copy showed no message"
xdotool windowactivate --sync "$box" key --clearmodifiers Return
wait_gone "$second" || fail "second copy did not end"
after=$(sha256sum "$E2E_APP/dat/Velmarind.ini" | cut -d' ' -f1)
[ "$before" = "$after" ] || fail "second copy touched the settings file"
kill -0 "$E2E_APP_PID" || fail "first copy ended"
pass "second copy refused"

# The same from another environment: cron, su or a bare X session (no
# runtime folder, another temporary folder).
mkdir -p "$E2E_TMP/othertmp"
for how in "env -u XDG_RUNTIME_DIR" "env XDG_RUNTIME_DIR=$E2E_TMP/othertmp TMPDIR=$E2E_TMP/othertmp"; do
  $how XDG_CONFIG_DIRS="$E2E_XDG_CONFIG" "$E2E_APP/velmarind" >"$E2E_TMP/second.log" 2>&1 &
  second=$!
  E2E_PIDS+=($second)
  box=$(wait_window "^velmarind$") || { kill "$second" 2>/dev/null; fail "second copy ($how) ran beside the first"; }
  xdotool windowactivate --sync "$box" key --clearmodifiers Return
  wait_gone "$second" || fail "second copy ($how) did not end"
done
after=$(sha256sum "$E2E_APP/dat/Velmarind.ini" | cut -d' ' -f1)
[ "$before" = "$after" ] || fail "a second copy touched the settings file"
pass "second copy refused whatever its environment"

# Tab from "开始" (focus at start) to "退出" in template order, then Space.
exit_from_start "$win"
pass "ended through 退出"
[ "$(ini_get "$E2E_APP/dat/Velmarind.ini" Setting Time1)" = 5 ] || fail "Time1 not stored"
pass "settings stored"
