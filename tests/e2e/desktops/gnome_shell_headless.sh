#!/usr/bin/env bash
# Runs the program under Debian 12's own GNOME Shell 43, headless on Wayland
# (a virtual monitor, no GPU), with Xwayland for the program, in a private
# session bus, for a look by hand; not part of the test suite (see below).
#   tests/e2e/desktops/gnome_shell_headless.sh <velmarind executable> [--appindicator] [seconds]
# What it takes, as root: a mount namespace in which /run/systemd is empty
# (so that the shell uses its stand-in login manager instead of asking a
# logind that a container has not got) and /tmp/.X11-unix is private (the
# shell's Xwayland takes :0 there without meeting other X servers), and a
# private system bus (the shell's power and network items make proxies on
# it). Settings go to a keyfile in the run's folder (GSETTINGS_BACKEND).
# It prints the bus names of the session (org.kde.StatusNotifierWatcher
# appears with --appindicator) and the program's log, then ends everything.
set -euo pipefail
exe=$(realpath "${1:?usage: $0 <velmarind executable> [--appindicator] [seconds]}")
ext=${2:-}
seconds=${3:-20}
if [ -z "${GNOME_HEADLESS_INSIDE:-}" ]; then
  [ "$(id -u)" = 0 ] || { echo "run it as root (it needs a mount namespace)" >&2; exit 2; }
  command -v gnome-shell >/dev/null || { echo "gnome-shell is not installed (scripts/setup.sh --test)" >&2; exit 2; }
  export GNOME_HEADLESS_INSIDE=1
  exec unshare -m bash -c 'mount -t tmpfs none /run/systemd && mount -t tmpfs none /tmp/.X11-unix &&
    chmod 1777 /tmp/.X11-unix && exec dbus-run-session -- bash "$0" "$@"' "$0" "$exe" "$ext" "$seconds"
fi

run=$(mktemp -d /tmp/velmarind-gnome.XXXXXX)
export HOME="$run/home" XDG_RUNTIME_DIR="$run/runtime" XDG_CONFIG_HOME="$run/home/.config"
export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland GSETTINGS_BACKEND=keyfile
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
dbus-update-activation-environment HOME XDG_RUNTIME_DIR XDG_CONFIG_HOME XDG_CURRENT_DESKTOP XDG_SESSION_TYPE GSETTINGS_BACKEND
dbus-daemon --config-file=/usr/share/dbus-1/system.conf --address="unix:path=$run/system_bus" --nofork --nopidfile \
  >"$run/system-bus.log" 2>&1 &
pids=($!)
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$run/system_bus"
if [ "$ext" = --appindicator ]; then
  gsettings set org.gnome.shell enabled-extensions "['ubuntu-appindicators@ubuntu.com']"
fi
started=$(date +%s%N)
gnome-shell --headless --wayland --virtual-monitor 1280x800 >"$run/shell.log" 2>&1 &
pids+=($!)
names() { dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.ListNames | sed -n 's/.*string "\(.*\)"/\1/p'; }
for _ in $(seq 1 100); do names | grep -qx org.gnome.Shell && ls /tmp/.X11-unix/X* >/dev/null 2>&1 && break; sleep 0.2; done
echo "gnome-shell up after $(( ($(date +%s%N) - started) / 1000000 )) ms"
sleep 2
x=$(ls /tmp/.X11-unix | head -n1)
export WAYLAND_DISPLAY=wayland-0 DISPLAY=":${x#X}"
XAUTHORITY=$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* 2>/dev/null | head -n1)
export XAUTHORITY
mkdir -p "$run/app/dat" && cp "$exe" "$run/app/velmarind" && cp -r "$(dirname "$exe")/dat/." "$run/app/dat/"
QT_LOGGING_RULES="velmarind.*.debug=true" "$run/app/velmarind" >"$run/app.log" 2>&1 &
pids+=($!)
sleep "$seconds"
echo "== session bus names"; names | grep -v '^:' | sort
echo "== the program's log"; cat "$run/app.log"
echo "== the shell's errors"; grep -E "JS ERROR|CRITICAL" "$run/shell.log" | head -n 10 || true
kill "${pids[@]}" 2>/dev/null || true
echo "kept $run"
