#!/usr/bin/env bash
# The command line, run as a user runs it from a terminal on a fresh
# account: --help and --version print and exit 0, an unknown option prints
# the usage on stderr and exits 2, a session without a display (or with an
# X11 display that cannot be opened) gets one line and exit 1, never an
# abort, and --toggle with no copy running says so. None of them writes a
# file: not the per-user folder, not the log-on entry, not the portable
# folder. velmarind-words answers --version too.
source "$(dirname "$0")/lib.sh" "$@"
make_program_dir
write_settings AutoRun=1 --level 英语 Test.txt
printf '1\tcat\t/kæt/\t猫\tn.\n' | write_word_file "$E2E_APP/dat/Test.txt"
words_tool="$(dirname "$E2E_EXE")/velmarind-words"

# A fresh account's folders, all inside one folder whose every file is
# listed before and after each run.
account="$E2E_TMP/account"
mkdir -p "$account/home"
snapshot() { find "$account" "$E2E_APP" "$E2E_XDG_CONFIG" -printf '%p %s %T@\n' | sort; }

# run <name> <expected status> <display: none|x11|dead|wayland-only> <args...>:
# runs the program with a clean environment, keeps its output in
# $E2E_TMP/<name>.out and .err, and checks its status and that no file
# changed.
run() {
  local name=$1 want=$2 display=$3 status env_display=()
  shift 3
  case "$display" in
    none) ;;
    dead) env_display=(DISPLAY=:199) ;;
    wayland-only) env_display=(WAYLAND_DISPLAY=wayland-199) ;;
  esac
  snapshot >"$E2E_TMP/before"
  status=0
  env -i PATH=/usr/bin:/bin HOME="$account/home" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" \
    XDG_CONFIG_DIRS="$E2E_XDG_CONFIG" DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" \
    "${env_display[@]}" "$E2E_APP/velmarind" "$@" >"$E2E_TMP/$name.out" 2>"$E2E_TMP/$name.err" || status=$?
  [ "$status" = "$want" ] || fail "$name: exit status $status, expected $want: $(cat "$E2E_TMP/$name.err")"
  snapshot >"$E2E_TMP/after"
  diff "$E2E_TMP/before" "$E2E_TMP/after" >"$E2E_TMP/$name.diff" || fail "$name changed files: $(cat "$E2E_TMP/$name.diff")"
}

# --help and --version, with no display at all, and with an unknown option
# beside them (help and the version are answered first).
for args in "--help" "-h" "--help --toggle" "--show -h"; do
  run help 0 none $args
  grep -q '^Usage: velmarind' "$E2E_TMP/help.out" || fail "velmarind $args printed no usage"
  grep -q 'velmarind --toggle' "$E2E_TMP/help.out" || fail "velmarind $args does not say how to bind the boss key"
  [ ! -s "$E2E_TMP/help.err" ] || fail "velmarind $args wrote to stderr: $(cat "$E2E_TMP/help.err")"
done
run version 0 none --version
[ "$(cat "$E2E_TMP/version.out")" = "velmarind 1.3" ] || fail "unexpected version: $(cat "$E2E_TMP/version.out")"
pass "--help and --version print and exit 0 without a display"

for args in "--bogus" "-x" "extra" "--toggle --show" "-platform"; do
  run usage 2 none $args
  grep -q '^Usage: velmarind' "$E2E_TMP/usage.err" || fail "velmarind $args printed no usage on stderr"
  [ ! -s "$E2E_TMP/usage.out" ] || fail "velmarind $args wrote to stdout"
done
pass "an unknown option or argument prints the usage on stderr and exits 2"

# No display: one line, exit 1, no core dump or abort.
for display in none dead wayland-only; do
  run "nodisplay-$display" 1 "$display"
  [ "$(wc -l <"$E2E_TMP/nodisplay-$display.err")" = 1 ] \
    || fail "no display ($display): expected one line, got: $(cat "$E2E_TMP/nodisplay-$display.err")"
  grep -q '^velmarind: .*display' "$E2E_TMP/nodisplay-$display.err" || fail "no display ($display): unclear message"
done
pass "no display gives one line and exit 1"

run toggle-alone 1 none --toggle
grep -q 'no running copy' "$E2E_TMP/toggle-alone.err" || fail "--toggle without a copy: $(cat "$E2E_TMP/toggle-alone.err")"
run show-no-display 1 none --show
pass "--toggle with no copy running says so; --show with no copy and no display cannot start"

# The word tool's version.
status=0
"$words_tool" --version >"$E2E_TMP/words.out" 2>&1 || status=$?
[ "$status" = 0 ] && [ "$(cat "$E2E_TMP/words.out")" = "velmarind-words 1.3" ] \
  || fail "velmarind-words --version: status $status, $(cat "$E2E_TMP/words.out")"
pass "velmarind-words --version"
