#!/usr/bin/env bash
# Runs the program under Debian 12's own GNOME Shell 43, headless on Wayland
# (a virtual monitor, no GPU), with Xwayland for the program, in a private
# session bus, for a look by hand: the session the end-to-end test
# test_gnome_shell.sh runs in (tests/e2e/gnome_session.sh tells what the
# shell needs in a container), kept up for a while.
#   tests/e2e/desktops/gnome_shell_headless.sh <velmarind executable> [--appindicator] [seconds]
# As root. While it waits, another terminal can look and act inside it:
#   nsenter -t <pid> -m -n bash -c 'source <folder>/session.env; <command>'
# with the pid and folder it prints, and as command
#   /usr/bin/python3 tests/e2e/gnome_shell.py key shift+grave | click X Y | eval CODE
# (real keys and clicks through the compositor, the shell's own state), or
#   gdbus call --session --dest org.gnome.Shell.Screenshot --object-path /org/gnome/Shell/Screenshot \
#     --method org.gnome.Shell.Screenshot.Screenshot true false /tmp/shot.png
# At the end it prints the session's bus names and the program's log, and
# keeps the folder.
set -euo pipefail
exe=$(realpath "${1:?usage: $0 <velmarind executable> [--appindicator] [seconds]}")
# lib.sh starts this script again inside namespaces of its own, with the
# executable and its folder as the arguments: the rest goes along in the
# environment.
export GNOME_HEADLESS_EXT=${GNOME_HEADLESS_EXT-${2:-}} GNOME_HEADLESS_SECONDS=${GNOME_HEADLESS_SECONDS-${3:-60}}
ext=$GNOME_HEADLESS_EXT
seconds=$GNOME_HEADLESS_SECONDS
[ "$(id -u)" = 0 ] || { echo "run it as root (it needs a mount namespace)" >&2; exit 2; }
command -v gnome-shell >/dev/null || { echo "gnome-shell is not installed (scripts/setup.sh --test)" >&2; exit 2; }
export E2E_KEEP=1
source "$(dirname "$0")/../lib.sh" "$exe" "$(dirname "$exe")"
source "$E2E_DIR/gnome_session.sh"
start_gnome_shell ${ext:+"$ext"}
echo "GNOME Shell $(gnome-shell --version | sed 's/GNOME Shell //') up in $E2E_GNOME_UP_MS ms"
make_program_dir
if [ -d "$E2E_PROGRAM_DIR/dat" ]; then cp -r "$E2E_PROGRAM_DIR/dat/." "$E2E_APP/dat/"; fi
unset QT_QPA_PLATFORM
start_app
env | grep -E '^(DISPLAY|WAYLAND_DISPLAY|XAUTHORITY|XDG_[A-Z_]*|DBUS_[A-Z_]*|GSETTINGS_BACKEND)=' \
  | sed "s/^\([^=]*\)=\(.*\)/export \1='\2'/" >"$E2E_TMP/session.env"
echo "session: pid $$, folder $E2E_TMP (session.env); the program's log: $E2E_TMP/app.log"
sleep "$seconds"
echo "== session bus names"
dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.ListNames \
  | sed -n 's/.*string "\([^:].*\)"/\1/p' | sort
echo "== the program's log"
cat "$E2E_TMP/app.log"
echo "== the shell's errors"
grep -E "JS ERROR|CRITICAL" "$E2E_TMP/shell.log" | head -n 10 || true
