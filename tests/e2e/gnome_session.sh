# GNOME Shell 43 as Debian 12 ships it, headless on Wayland (a virtual
# monitor, no GPU), with its Xwayland for X11 programs, in the test's
# private session bus. Sourced after lib.sh:
#   start_gnome_shell [--appindicator]
# It needs what a log-in gives the shell and a container has not got, made
# inside the test's own mount namespace (own_namespaces.sh, as root):
# - /run/systemd empty: the shell then uses its own stand-in for the login
#   manager instead of asking a systemd-logind that is not there (and ends).
# - /tmp/.X11-unix of its own: Xwayland's sockets there meet no other X
#   server's.
# - a private system bus without service activation: the shell's user
#   list (libaccountsservice) asks it, in the shell's main thread, to start
#   org.freedesktop.Accounts and waits for the answer; the system bus of
#   Debian's own configuration tries its setuid helper, which never answers
#   in a container, and the shell hangs before its panel is made, so that
#   it never starts org.gnome.Shell.Notifications nor any extension. Here
#   the question is refused at once, as on a machine without accountsservice.
# - gjs (a package gnome-shell does not depend on): the shell's notification
#   service, org.gnome.Shell.Notifications, which owns
#   org.freedesktop.Notifications, is a gjs script the bus starts.
# Settings live in a keyfile (GSETTINGS_BACKEND=keyfile) that the shell,
# gnome-settings-daemon's media-keys part (which runs GNOME's custom
# keyboard shortcuts) and the program's gsettings share, as a user's
# settings are one database.
# --unsafe-mode lets the test ask the shell for its state (gnome_eval) and
# take screenshots; nothing of the program's depends on it.

E2E_GNOME_PY="$E2E_DIR/gnome_shell.py"

# The value of a JavaScript expression in the shell, as JSON.
gnome_eval() { /usr/bin/python3 "$E2E_GNOME_PY" eval "$1"; }

# Real key presses and pointer clicks through the compositor:
#   gnome_input key shift+grave | click X Y ...
gnome_input() { /usr/bin/python3 "$E2E_GNOME_PY" "$@"; }

# Xwayland's root window shows nothing of the shell: its own screenshots.
screenshot() {
  gdbus call --session --dest org.gnome.Shell.Screenshot --object-path /org/gnome/Shell/Screenshot \
    --method org.gnome.Shell.Screenshot.Screenshot true false "$E2E_TMP/$1.png" >/dev/null 2>&1 || true
}

gnome_started() { [ "$(gnome_eval 'Main.layoutManager._startingUp' 2>/dev/null)" = false ]; }

start_gnome_shell() {
  local extensions="[]" system_conf="$E2E_TMP/system-bus.conf" started x c
  [ "${1:-}" != --appindicator ] || extensions="['ubuntu-appindicators@ubuntu.com']"
  for c in gjs /usr/libexec/gsd-media-keys; do
    command -v "$c" >/dev/null || fail "$c is not installed (scripts/setup.sh --test installs it)"
  done
  [ -n "${E2E_IN_NS:-}" ] && [ "$(id -u)" = 0 ] \
    || fail "GNOME Shell runs here only as root, in a mount namespace of the test's own"
  if [ -d /run/systemd ]; then mount -t tmpfs -o mode=0755 tmpfs /run/systemd; fi
  mkdir -p /tmp/.X11-unix
  mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix

  private_bus_config system "$E2E_TMP/system-bus" >"$system_conf"
  dbus-daemon --config-file="$system_conf" --nofork --nopidfile >"$E2E_TMP/system-bus.log" 2>&1 &
  E2E_PIDS+=($!)
  export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$E2E_TMP/system-bus"
  wait_until 100 test -S "$E2E_TMP/system-bus" || fail "the private system bus did not start"

  start_session_bus
  export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland XDG_SESSION_DESKTOP=gnome GSETTINGS_BACKEND=keyfile
  desktop_on_bus
  mkdir -p "$E2E_TMP/desktop/config/glib-2.0" "$E2E_TMP/config-home"
  ln -s "$E2E_TMP/desktop/config/glib-2.0" "$E2E_TMP/config-home/glib-2.0"
  dbus-update-activation-environment XDG_CURRENT_DESKTOP XDG_SESSION_TYPE XDG_SESSION_DESKTOP GSETTINGS_BACKEND \
    DBUS_SYSTEM_BUS_ADDRESS XDG_RUNTIME_DIR || fail "the session bus did not take the session's environment"
  start_notification_log
  desktop_env gsettings set org.gnome.shell enabled-extensions "$extensions"

  started=$(date +%s%N)
  desktop_env gnome-shell --headless --wayland --virtual-monitor 1280x800 --unsafe-mode >"$E2E_TMP/shell.log" 2>&1 &
  E2E_PIDS+=($!)
  wait_until 300 gnome_started || fail "GNOME Shell did not finish its start-up: $(tail -5 "$E2E_TMP/shell.log")"
  wait_until 300 bus_has_name org.freedesktop.Notifications \
    || fail "GNOME Shell's notification service did not start: $(grep -i notif "$E2E_TMP/dbus.log" | tail -3)"
  # The shell starts in its overview: Esc leaves it, as a user would.
  gnome_input key escape
  wait_until 100 eval '[ "$(gnome_eval "Main.overview.visible || Main.overview.animationInProgress")" = false ]' \
    || { screenshot overview; fail "Esc did not leave GNOME Shell's overview"; }
  # "Using public X11 display :1, (using :2 for managed services)"
  x=$(sed -n 's/.*Using public X11 display \(:[0-9]*\),.*/\1/p' "$E2E_TMP/shell.log" | head -n1)
  [ -n "$x" ] || fail "GNOME Shell named no X11 display: $(tail -5 "$E2E_TMP/shell.log")"
  export DISPLAY=$x WAYLAND_DISPLAY=wayland-0
  XAUTHORITY=$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* 2>/dev/null | head -n1)
  [ -n "$XAUTHORITY" ] || fail "GNOME Shell wrote no Xwayland authority"
  export XAUTHORITY
  # GNOME's custom keyboard shortcuts: gsd-media-keys asks the shell to
  # grab them and runs their commands.
  desktop_env /usr/libexec/gsd-media-keys >"$E2E_TMP/media-keys.log" 2>&1 &
  E2E_PIDS+=($!)
  wait_until 300 bus_has_name org.gnome.SettingsDaemon.MediaKeys || fail "gsd-media-keys did not start: $(tail -5 "$E2E_TMP/media-keys.log")"
  E2E_GNOME_UP_MS=$(( ($(date +%s%N) - started) / 1000000 ))
}
