#!/usr/bin/env bash
# Shared set-up of the end-to-end tests: a private X server (Xvfb), a window
# manager (openbox), optionally a tray host (trayer) and a session bus with
# desktop services (start_session opens all that a test asks for), and a
# program folder in a temporary directory holding a copy of the executable
# and its dat folder (make_program_dir, write_settings).
#   source lib.sh <velmarind executable> <program folder of the build>
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 <velmarind executable> <program folder of the build>" >&2
  exit 2
fi

# Each test in namespaces of its own, with lock folders of its own.
source "$(dirname "${BASH_SOURCE[0]}")/own_namespaces.sh" "$0" "$@"

E2E_EXE=$1
E2E_PROGRAM_DIR=$2
E2E_TMP=$(mktemp -d /tmp/velmarind-e2e.XXXXXX)
E2E_PIDS=()
E2E_FAILED=0
# The program's run-at-log-on entry lands here, not in /etc/xdg (only the
# program gets this setting: openbox still reads its own configuration).
E2E_XDG_CONFIG="$E2E_TMP/xdg"
export XDG_RUNTIME_DIR="$E2E_TMP/run"
mkdir -p "$E2E_XDG_CONFIG" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb
# No session bus unless the test starts its own (start_session_bus): the
# desktop the tests run on must not lend them its tray or notifications.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$E2E_TMP/no-session-bus"

e2e_cleanup() {
  local pid
  for pid in "${E2E_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ "$E2E_FAILED" = 0 ] && [ -z "${E2E_KEEP:-}" ]; then rm -rf "$E2E_TMP"; else echo "kept $E2E_TMP"; fi
}
trap e2e_cleanup EXIT

fail() { echo "FAIL: $*" >&2; E2E_FAILED=1; exit 1; }
pass() { echo "ok: $*"; }

# Starts Xvfb on a free display number. Tests started together (by other
# builds on the machine) may pick the same number: the server that writes its
# pid into the lock file owns it, the other one ends, and this test goes on
# to the next number instead of talking to another test's server through the
# shared socket folder. -noreset: a server resets when its last client
# leaves, and the look below is its first client; while it resets it refuses
# new clients, and the window manager started next could not open the
# display.
start_x() {
  local n pid
  for n in $(seq 70 120); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
      Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset >"$E2E_TMP/xvfb.log" 2>&1 &
      pid=$!
      for _ in $(seq 1 200); do
        kill -0 "$pid" 2>/dev/null || break
        if [ "$(cat "/tmp/.X$n-lock" 2>/dev/null | tr -d ' \n')" = "$pid" ] && DISPLAY=":$n" xdpyinfo >/dev/null 2>&1; then
          E2E_PIDS+=($pid)
          export DISPLAY=":$n"
          return 0
        fi
        sleep 0.1
      done
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
  fail "no free display for Xvfb"
}

# The window a WINDOW property names (xprop's arguments), or nothing.
window_property() { xprop "$@" 2>/dev/null | sed -n 's/.*window id # \(0x[0-9a-fA-F]*\).*/\1/p'; }

# True when a window manager has taken screen 0: it owns the WM_S0
# selection, and the root names its check window, which names itself.
wm_running() {
  local check
  check=$(window_property -root _NET_SUPPORTING_WM_CHECK)
  [ -n "$check" ] && [ "$(window_property -id "$check" _NET_SUPPORTING_WM_CHECK)" = "$check" ] \
    && selection_owned WM_S0
}

# Starts openbox and returns once it manages the screen: a window mapped
# before that would be placed and decorated by nobody.
start_wm() {
  openbox --sm-disable >"$E2E_TMP/openbox.log" 2>&1 &
  E2E_PIDS+=($!)
  wait_wm $! openbox "$E2E_TMP/openbox.log"
}
# Waits until the window manager just started manages the screen:
#   wait_wm <pid> <name> <its log>
wait_wm() {
  wait_until 300 eval "wm_running || ! kill -0 $1 2>/dev/null" || true
  kill -0 "$1" 2>/dev/null || fail "$2 ended at its start: $(tail -5 "$3")"
  wm_running || fail "$2 did not take the screen within 30 s: $(tail -5 "$3")"
}

# KDE's window manager and compositor, KWin, as a Plasma session on a
# graphics card runs it: compositing with OpenGL and its default effects,
# blur and background contrast included. On Xvfb's software rendering KWin
# leaves out its animated effects and blur unless told (its own switch,
# KWIN_EFFECTS_FORCE_ANIMATIONS, and its configuration). Needs the session
# bus; keeps its settings in the desktop's folders (desktop_env).
start_kwin() {
  command -v kwin_x11 >/dev/null || fail "kwin_x11 is not installed (scripts/setup.sh --test installs it)"
  mkdir -p "$E2E_TMP/desktop/config"
  printf '[Plugins]\nblurEnabled=true\ncontrastEnabled=true\n' >"$E2E_TMP/desktop/config/kwinrc"
  desktop_env env KWIN_COMPOSE=O2 KWIN_EFFECTS_FORCE_ANIMATIONS=1 kwin_x11 >"$E2E_TMP/kwin.log" 2>&1 &
  E2E_PIDS+=($!)
  wait_wm $! kwin_x11 "$E2E_TMP/kwin.log"
  wait_until 300 kwin_compositing || fail "KWin does not composite: $(tail -5 "$E2E_TMP/kwin.log")"
}
# True while KWin composites the screen.
kwin_compositing() {
  dbus-send --session --print-reply --dest=org.kde.KWin /Compositor org.freedesktop.DBus.Properties.Get \
    string:org.kde.kwin.Compositing string:active 2>/dev/null | grep -q 'boolean true'
}
# Suspends or resumes KWin's compositing: kwin_compositor suspend|resume
kwin_compositor() {
  dbus-send --session --print-reply --dest=org.kde.KWin /Compositor "org.kde.kwin.Compositing.$1" >/dev/null
}

# start_tray [edge] [alignment]: at the bottom right unless told.
start_tray() {
  trayer --edge "${1:-bottom}" --align "${2:-right}" --widthtype pixel --width 120 --height 24 \
         --SetDockType true --expand false >"$E2E_TMP/trayer.log" 2>&1 &
  E2E_PIDS+=($!)
  # Up once its panel is there and it holds the system tray selection.
  wait_until 300 eval 'xdotool search --class trayer >/dev/null 2>&1 && selection_owned _NET_SYSTEM_TRAY_S0' \
    || fail "trayer did not start: $(cat "$E2E_TMP/trayer.log")"
}

# True when a client owns the named selection: selection_owned <name>
selection_owned() {
  python3 - "$1" <<'PY'
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XGetSelectionOwner.restype = ctypes.c_ulong
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
d = x.XOpenDisplay(None)
if not d:
    sys.exit(1)
owner = x.XGetSelectionOwner(d, x.XInternAtom(d, sys.argv[1].encode(), 0))
x.XCloseDisplay(d)
sys.exit(0 if owner else 1)
PY
}

# Opens the desktop a test runs on: its own X server, the window manager,
# the tray host, and on request a session bus with the desktop's services.
#   start_session [--tray now|late|none] [--tray-at <edge> <alignment>] [--dbus notifications|tray]
#                 [--wm openbox|kwin]
# --tray: the tray host (trayer) starts now (the default), or not at all: a
#   test of a panel that comes late starts it itself later (start_tray).
# --tray-at: where the tray host's panel sits (bottom right unless told).
# --dbus notifications: a private session bus with dunst as the notification
#   server and a log of every notification call and signal ($E2E_NOTES).
# --dbus tray: the same, and a panel's StatusNotifierWatcher with a host.
# --dbus desktop: the session bus and the log only: the test starts the
#   desktop's own panel and notification server (start_panel,
#   start_notification_server, start_plasma).
# --wm: openbox (the default), or KDE's KWin (start_kwin; it takes the
#   session bus, so one is started with it).
start_session() {
  local tray=now tray_at=(bottom right) dbus="" wm=openbox
  while [ $# -gt 0 ]; do
    case "$1" in
      --tray) tray=$2; shift 2 ;;
      --tray-at) tray_at=("$2" "$3"); shift 3 ;;
      --dbus) dbus=$2; shift 2 ;;
      --wm) wm=$2; shift 2 ;;
      *) fail "start_session: unknown option $1" ;;
    esac
  done
  case "$tray" in now | late | none) ;; *) fail "start_session: --tray takes now, late or none, not $tray" ;; esac
  case "$dbus" in "" | notifications | tray | desktop) ;; *) fail "start_session: --dbus takes notifications, tray or desktop, not $dbus" ;; esac
  case "$wm" in openbox | kwin) ;; *) fail "start_session: --wm takes openbox or kwin, not $wm" ;; esac
  start_x
  if [ "$wm" = kwin ]; then
    start_session_bus
    start_kwin
  else
    start_wm
    [ -z "$dbus" ] || start_session_bus
  fi
  [ "$tray" != now ] || start_tray "${tray_at[@]}"
  [ "$dbus" != tray ] || start_sni_watcher
  [ "$dbus" != desktop ] || desktop_on_bus
  [ -z "$dbus" ] || [ "$dbus" = desktop ] || start_dunst
  [ -z "$dbus" ] || start_notification_log
}

# Program folder: the executable copied alone plus a dat folder.
#   make_program_dir [dat source folder]
make_program_dir() {
  E2E_APP="$E2E_TMP/app"
  mkdir -p "$E2E_APP/dat"
  cp "$E2E_EXE" "$E2E_APP/velmarind"
  if [ -n "${1:-}" ]; then cp -r "$1"/. "$E2E_APP/dat/"; fi
}

# Writes the program's settings file, dat/Velmarind.ini, from named values:
# each KEY=VALUE goes into [Setting] in the order given, and each --level
# adds a level (its name and its word file) to [Word], which counts them.
# A test names only the values that matter to it.
#   write_settings [KEY=VALUE...] [--level <name> <word file>...]
write_settings() {
  local settings=() names=() files=() n
  while [ $# -gt 0 ]; do
    case "$1" in
      --level) names+=("$2"); files+=("$3"); shift 3 ;;
      *=*) settings+=("$1"); shift ;;
      *) fail "write_settings: $1 is neither KEY=VALUE nor --level" ;;
    esac
  done
  {
    echo "[Setting]"
    for n in "${settings[@]}"; do echo "$n"; done
    if [ ${#names[@]} -gt 0 ]; then
      printf '\n[Word]\nCount=%d\n' ${#names[@]}
      for n in "${!names[@]}"; do printf 'WA%d=%s\nWB%d=%s\n' $((n + 1)) "${names[n]}" $((n + 1)) "${files[n]}"; done
    fi
  } >"$E2E_APP/dat/Velmarind.ini"
}

start_app() {
  # The user's own folders too stay inside the test folder. The log tells
  # each boss key press the program received (see boss_key_press). A test
  # may set E2E_APP_ENV to more NAME=VALUE words for the program (faketime's).
  env XDG_CONFIG_DIRS="$E2E_XDG_CONFIG" XDG_CONFIG_HOME="$E2E_TMP/config-home" XDG_DATA_HOME="$E2E_TMP/data-home" \
    QT_LOGGING_RULES="velmarind.keys.debug=true" ${E2E_APP_ENV[@]+"${E2E_APP_ENV[@]}"} \
    "$E2E_APP/velmarind" >"$E2E_TMP/app.log" 2>&1 &
  E2E_APP_PID=$!
  E2E_PIDS+=($E2E_APP_PID)
}

# An installed copy: cmake --install of the build into a temporary prefix
# ($E2E_PREFIX), and an unprivileged user (nobody, when the test runs as
# root) with a fresh home folder ($E2E_HOME) to start it.
#   install_prefix, make_user_home
install_prefix() {
  E2E_PREFIX="$E2E_TMP/prefix"
  cmake --install "$(dirname "$E2E_PROGRAM_DIR")" --prefix "$E2E_PREFIX" >"$E2E_TMP/install.log" 2>&1 \
    || fail "cmake --install: $(cat "$E2E_TMP/install.log")"
}
make_user_home() {
  E2E_HOME="$E2E_TMP/home"
  E2E_USER_RUN="$E2E_TMP/user-run"
  mkdir -p "$E2E_HOME" "$E2E_USER_RUN"
  chmod 755 "$E2E_TMP"
  chmod 700 "$E2E_USER_RUN"
  E2E_AS_USER=()
  if [ "$(id -u)" = 0 ]; then
    chown 65534:65534 "$E2E_HOME" "$E2E_USER_RUN"
    E2E_AS_USER=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  fi
}
# Starts the installed program as that user in a clean environment, as a
# log-in gives (sanitizer settings of a checked build passed on; the
# machine-wide config folder E2E_XDG_CONFIG stays root's). setpriv and env
# each run the next program in their own process, so E2E_APP_PID is the
# program's.
start_installed() {
  "${E2E_AS_USER[@]}" env -i PATH=/usr/bin:/bin HOME="$E2E_HOME" DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$E2E_USER_RUN" \
    XDG_CONFIG_DIRS="$E2E_XDG_CONFIG" QT_QPA_PLATFORM=xcb LANG=C.UTF-8 QT_LOGGING_RULES="velmarind.keys.debug=true" \
    ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"} \
    "$E2E_PREFIX/bin/velmarind" >"$E2E_TMP/app.log" 2>&1 &
  E2E_APP_PID=$!
  E2E_PIDS+=($E2E_APP_PID)
}

# Waits for a visible window whose title matches; prints its id.
wait_window() {
  local title=$1 id
  for _ in $(seq 1 200); do
    id=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

wait_gone() {
  local pid=$1
  for _ in $(seq 1 200); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}

# Value of a key in an INI file (UTF-8), first match, case-insensitive key.
ini_get() {
  local file=$1 section=$2 key=$3
  awk -v s="$section" -v k="$key" -F= '
    /^\[/ { gsub(/[\[\]\r ]/, ""); insec = (tolower($0) == tolower(s)); next }
    insec { name=$1; gsub(/[ \r]/, "", name); if (tolower(name) == tolower(k)) { v=substr($0, index($0, "=")+1); gsub(/\r/, "", v); print v; exit } }
  ' "$file"
}

screenshot() { import -window root "$E2E_TMP/$1.png" 2>/dev/null || true; }

# Word file from lines of "number<TAB>word<TAB>reading<TAB>note<TAB>pos" given
# as UTF-8 on stdin, written as the program reads it (UTF-16LE with BOM).
#   write_word_file <path>
write_word_file() {
  { printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE; } >"$1"
}

# Windows of the program, one id a line: app_search [xdotool search options].
# xdotool gives up the whole search, printing nothing, when any window of the
# display goes away while it looks (the icon's tooltip closing, a balloon
# replaced): such a search is made again, so that an empty answer means that
# the program has no such window.
app_search() {
  local out err="$E2E_TMP/search.$BASHPID.err"
  for _ in $(seq 1 50); do
    out=$(xdotool search "$@" --pid "$E2E_APP_PID" 2>"$err") || true
    if ! grep -q 'X Error' "$err"; then
      rm -f "$err"
      [ -z "$out" ] || echo "$out"
      return 0
    fi
  done
  rm -f "$err"
  echo "xdotool search kept failing: windows come and go too fast" >&2
  return 1
}

# Visible windows of the program (the tray icon's window included).
app_windows() { app_search --onlyvisible || true; }

# Geometry of a window's client area on the screen as "X Y W H".
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4}
                           /^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print x, y, w, h}'
}

# Waits for a balloon of the program: a visible window of its own, taller
# than the tray icon and clear of the tray host at the bottom of the screen;
# prints its id. A window id given is passed over: the review opens with a
# hint balloon and every later balloon shows an entry, so passing over the
# first balloon seen after Start waits for an entry.
#   wait_balloon [id to pass over]
wait_balloon() {
  wait_until 200 balloon_shown "${1:-}"
}

# One look for a balloon, as wait_balloon: prints its id, or fails when
# none shows now.
#   balloon_shown [id to pass over]
balloon_shown() {
  local id x y w h
  for id in $(app_windows); do
    [ "$id" = "${1:-}" ] && continue
    read -r x y w h <<<"$(geometry "$id" 2>/dev/null)"
    [ -n "$h" ] || continue  # gone meanwhile
    if [ "$h" -gt 30 ] && [ "$w" -gt 30 ] && [ $((y + h)) -gt 600 ] && [ "$w" -lt 600 ]; then
      echo "$id"; return 0
    fi
  done
  return 1
}

# Waits for a balloon (passing over the given id, as wait_balloon) and clicks
# on it. Every balloon hangs from the tray icon by its tail at the bottom
# right, so the bottom right of their bodies is common to all, whatever their
# text: a click there still lands on a balloon when the review replaces the
# balloon (each tick, as often as every second) between the look and the
# click. 20 px from the right and 28 px from the bottom is clear of the close
# box (top right) and above the tail.
#   click_balloon [id to pass over]
click_balloon() {
  local balloon bx by bw bh
  for _ in $(seq 1 20); do
    balloon=$(wait_balloon "${1:-}") || return 1
    read -r bx by bw bh <<<"$(geometry "$balloon" 2>/dev/null)"
    [ -n "$bh" ] || continue  # replaced meanwhile: look again
    xdotool mousemove $((bx + bw - 20)) $((by + bh - 28)) click 1
    return
  done
  return 1
}

# Little-endian 32-bit slot k of a progress file.
progress_slot() {
  od -An -t d4 -j $(( $2 * 4 )) -N 4 "$1" 2>/dev/null | tr -d ' '
}

# The entries (slots 1 to n) a progress file marks mastered, one a line, and
# how many they are.
#   mastered_slots <progress file> <n>, mastered_count <progress file> <n>
mastered_slots() {
  local k
  for k in $(seq 1 "$2"); do [ "$(progress_slot "$1" "$k")" != 1 ] || echo "$k"; done
}
mastered_count() { mastered_slots "$@" | wc -l; }

# Answers the typing drill with the word and a space, which masters the
# entry shown, and checks that the progress file then marks one entry of n.
#   master_in_drill <drill window> <word> <progress file> <n>
master_in_drill() {
  focus_window "$1"
  xdotool type --delay 40 "$2 "; xdotool key Return
  wait_until 200 file_size_is "$3" $((($4 + 1) * 4)) || fail "no progress file after a mastered answer"
  [ "$(mastered_count "$3" "$4")" = 1 ] || fail "expected one mastered entry, found $(mastered_count "$3" "$4")"
}

# The program's viewable window that sits inside the tray host's window
# (trayer docks each icon in a socket window of its panel): prints its id.
icon_window() {
  local w a root
  root=$(xwininfo -root | awk '/Window id:/ {print $4; exit}')
  for w in $(app_search); do
    xwininfo -id "$w" 2>/dev/null | grep -q 'Map State: IsViewable' || continue
    a=$(printf '0x%x' "$w")
    while [ -n "$a" ] && [ "$a" != "$root" ]; do
      xprop -id "$a" WM_CLASS 2>/dev/null | grep -q '"trayer"' && { echo "$w"; return 0; }
      a=$(xwininfo -tree -id "$a" 2>/dev/null | awk '/Parent window id:/ {print $4; exit}')
    done
  done
  return 1
}
icon_docked() { icon_window >/dev/null; }

# Clicks the docked tray icon with a mouse button (1 left, 3 right).
#   click_icon [button]
click_icon() {
  local id="" x y w h
  # One look both finds the icon and gives its id: between two looks the
  # icon could go away and come back as another window.
  wait_until 200 eval 'id=$(icon_window)' || { screenshot no-icon; fail "no docked icon to click"; }
  read -r x y w h <<<"$(geometry "$id")"
  # Onto the icon, then the click a moment later, as a hand does.
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) sleep 0.1 click "${1:-1}"
}

# True when the window has the keyboard focus (is the active window).
is_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }

# Polls a command every 0.1 s until it succeeds, for at most N tenths.
#   wait_until <tenths> <command...>
wait_until() {
  local n=$1; shift
  for _ in $(seq 1 "$n"); do "$@" && return 0; sleep 0.1; done
  return 1
}
no_window() { [ -z "$(xdotool search --onlyvisible --name "$1" 2>/dev/null)" ]; }
file_size_is() { [ "$(stat -c %s "$1" 2>/dev/null)" = "$2" ]; }
size_is() { local g; g=$(geometry "$1"); set -- $g "$2" "$3"; [ "$3" = "$5" ] && [ "$4" = "$6" ]; }

# Gives a window the keyboard focus and returns once it has it: keys typed
# after that reach it.
#   focus_window <window>
focus_window() {
  xdotool windowactivate --sync "$1"
  wait_until 100 is_active "$1" || fail "window $1 did not take the focus"
}

# Moves the keyboard focus of a window forward n times in tab order, then
# presses a key (Space unless told: it presses the focused button).
#   press_after_tabs <window> <n> [key]
press_after_tabs() {
  local keys=()
  for _ in $(seq 1 "$2"); do keys+=(Tab); done
  focus_window "$1"
  xdotool key --clearmodifiers --delay 60 "${keys[@]}" "${3:-space}"
}

# The boss key pressed twice: everything of the program hides (the icon
# leaves the tray host), then comes back. The key is Shift with the grave of
# a US layout unless told (xdotool's name for it: shift+49 is Shift with the
# key of key code 49, whatever symbol the layout gives it).
#   boss_key_round_trip [key]
boss_key_round_trip() {
  boss_key_press "${1:-shift+grave}" eval '! icon_docked' || fail "the boss key (${1:-shift+grave}) did not hide the icon"
  xdotool key --clearmodifiers "${1:-shift+grave}"
}

# How many boss key presses the program's log tells it received.
boss_key_presses() { grep -c 'velmarind.keys: boss key pressed' "$E2E_TMP/app.log" 2>/dev/null || true; }

# Presses the boss key and waits until the command succeeds. On a heavily
# loaded machine the first press after a start was seen never to reach the
# program although its grab was held (its log told no press): such a press,
# and only such a one, is made once more. A press that arrived and did not
# act is the program's fault and is not made again.
#   boss_key_press <key> <command...>
boss_key_press() {
  local key=$1 before
  shift
  before=$(boss_key_presses)
  xdotool key --clearmodifiers "$key"
  wait_until 100 "$@" && return 0
  [ "$(boss_key_presses)" = "$before" ] || return 1
  echo "note: the press of $key never reached the program; pressed again" >&2
  xdotool key --clearmodifiers "$key"
  wait_until 100 "$@"
}

# Loads a layout on the key codes of old Macintosh keyboards, where the key
# below Esc has key code 58 instead of 49 (setxkbmap's own -keycodes gives
# way to the rules' choice).
#   macintosh_keycodes <layout>
macintosh_keycodes() {
  setxkbmap -print -layout "$1" \
    | sed 's/xkb_keycodes *{[^}]*}/xkb_keycodes { include "macintosh(old)+aliases(qwertz)" }/' \
    | xkbcomp -w0 - "$DISPLAY"
}

# True when another client holds a passive grab of Shift with the key of
# the key code on the root window: a grab of our own is refused then.
#   key_grabbed <keycode>
key_grabbed() {
  python3 - "$1" <<'PY'
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_int]
x.XUngrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
refused = []
handler = HANDLER(lambda d, e: refused.append(1) or 0)
x.XSetErrorHandler(handler)
d = x.XOpenDisplay(None)
if not d:
    sys.exit(1)
root = x.XDefaultRootWindow(d)
x.XGrabKey(d, int(sys.argv[1]), 1, root, 0, 1, 1)  # ShiftMask, GrabModeAsync
x.XSync(d, 0)
if not refused:
    x.XUngrabKey(d, int(sys.argv[1]), 1, root)
    x.XSync(d, 0)
x.XCloseDisplay(d)
sys.exit(0 if refused else 1)
PY
}

# "退出" from the focus at start ("开始") with the part-2 boxes enabled:
# 1000, 1001 1003 1004 1002, 1011, 1006 1008 1009 1007, 关于, 退出.
exit_from_start() {
  press_after_tabs "$1" 12
  wait_gone "$E2E_APP_PID" || { screenshot exit-failed; fail "program did not end through 退出"; }
}

# Records the X server's reports on a window (xev) in a file, and returns
# once it listens: a change of a property of the window has reached it.
# Reports too quick to be seen by looks at the window (a window unmapped and
# mapped again within a few milliseconds) are all there.
#   start_xev <file> <window id|root> <xev -event options...>
start_xev() {
  local file=$1 which=(-id "$2")
  [ "$2" = root ] && which=(-root)
  shift 2
  xev "${which[@]}" "$@" -event property >"$file" 2>/dev/null &
  E2E_XEV=$!
  E2E_PIDS+=($E2E_XEV)
  xev_listening() {
    xprop "${which[@]}" -f _VELMARIND_E2E_MARK 32c -set _VELMARIND_E2E_MARK 1
    grep -q _VELMARIND_E2E_MARK "$file"
  }
  wait_until 300 xev_listening || fail "xev did not start"
}
stop_xev() {
  kill "$E2E_XEV" 2>/dev/null || true
  wait "$E2E_XEV" 2>/dev/null || true
}

# The frame extents (left right top bottom) the window manager put around a
# window, or nothing.
frame_extents() { xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ','; }

# The top-level window that holds a window (the window manager's frame).
toplevel_of() {
  local a root parent
  root=$(xwininfo -root | awk '/Window id:/ {print $4; exit}')
  a=$(printf '0x%x' "$1")
  while parent=$(xwininfo -tree -id "$a" 2>/dev/null | awk '/Parent window id:/ {print $4; exit}'); do
    [ -n "$parent" ] || return 1
    [ "$parent" = "$root" ] && { echo "$a"; return 0; }
    a=$parent
  done
  return 1
}

# True when the window manager's frame holds the window as it is now: the
# frame is the window grown by the frame extents. After the program resizes
# a window, the window manager places the new frame a moment later.
frame_fits() {
  local x y w h l r t b fx fy fw fh frame ext
  ext=$(frame_extents "$1"); [ -n "$ext" ] || return 1
  frame=$(toplevel_of "$1") || return 1
  read -r l r t b <<<"$ext"
  read -r x y w h <<<"$(geometry "$1" 2>/dev/null)"
  read -r fx fy fw fh <<<"$(geometry "$frame" 2>/dev/null)"
  [ -n "$h" ] && [ -n "$fh" ] && [ "$fx" = $((x - l)) ] && [ "$fy" = $((y - t)) ] \
    && [ "$fw" = $((w + l + r)) ] && [ "$fh" = $((h + t + b)) ]
}

# Records the names made, written, moved and removed in a folder, one
# "EVENT name" a line in the given file, from the moment it returns.
#   start_file_events <folder> <file>
start_file_events() {
  /usr/bin/python3 "$E2E_DIR/file_events.py" "$1" "$2" >"$E2E_TMP/file_events.log" 2>&1 &
  E2E_PIDS+=($!)
  wait_until 300 grep -qs '^watching$' "$2" || fail "the folder watch did not start: $(cat "$E2E_TMP/file_events.log")"
}

# ---- the session bus and the desktop services on it ----------------------

E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# A private session bus for the rest of the test (the program included).
start_session_bus() {
  local address="$E2E_TMP/bus.address"
  dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$address" >"$E2E_TMP/dbus.log" 2>&1 &
  E2E_PIDS+=($!)
  wait_until 300 test -s "$address" || fail "session bus did not start"
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$address")
  export DBUS_SESSION_BUS_ADDRESS
}

# The configuration of a bus of the test's own on one socket, with no
# services to start: anyone may connect, own names, send, receive and
# listen in.
#   private_bus_config <session|system> <socket path>
private_bus_config() {
  cat <<CONF
<busconfig>
  <type>$1</type>
  <listen>unix:path=$2</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow receive_sender="*"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
CONF
}

bus_has_name() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}

# A panel's StatusNotifierWatcher with a host registered (the stand-in);
# with --no-host, the watcher of a panel that shows no items.
#   start_sni_watcher [--no-host]
start_sni_watcher() {
  /usr/bin/python3 "$E2E_DIR/status_notifier_watcher.py" "$@" >"$E2E_TMP/watcher.log" 2>&1 &
  E2E_PIDS+=($!)
  wait_until 300 bus_has_name org.kde.StatusNotifierWatcher || fail "StatusNotifierWatcher did not start"
}

# The items registered with the watcher, one a line.
sni_items() {
  dbus-send --session --print-reply=literal --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
    string:RegisteredStatusNotifierItems 2>/dev/null | tr -s ' ' '\n' | grep -E '^(:[0-9]|org\.)' || true
}
sni_registered() { [ -n "$(sni_items)" ]; }

# Calls a method of the program's StatusNotifierItem: sni_call Activate|ContextMenu
sni_call() {
  local item
  item=$(sni_items | head -n1)
  [ -n "$item" ] || fail "no StatusNotifierItem registered"
  dbus-send --session --print-reply --dest="$item" /StatusNotifierItem \
    "org.kde.StatusNotifierItem.$1" int32:0 int32:0 >/dev/null
}

# dunst as the notification server, with the tests' configuration.
start_dunst() {
  dunst -config "$E2E_DIR/dunstrc" >"$E2E_TMP/dunst.log" 2>&1 &
  E2E_PIDS+=($!)
  wait_until 300 bus_has_name org.freedesktop.Notifications || fail "dunst did not start"
}
dunst_count() { dunstctl count "$1" 2>/dev/null || echo -1; }

# Every notification call and signal on the bus, as JSON lines in $E2E_NOTES.
start_notification_log() {
  E2E_NOTES="$E2E_TMP/notifications.jsonl"
  : >"$E2E_NOTES"
  /usr/bin/python3 "$E2E_DIR/notification_log.py" "$E2E_NOTES" >"$E2E_TMP/notification_log.log" 2>&1 &
  E2E_PIDS+=($!)
  wait_until 300 grep -q '"monitor"' "$E2E_NOTES" || fail "notification monitor did not start"
}
# How many Notify calls the log holds.
notify_calls() { jq -s '[.[] | select(.call == "Notify")] | length' "$E2E_NOTES"; }
notify_calls_at_least() { [ "$(notify_calls)" -ge "$1" ]; }

# The outline that the animations into the tray and back move over the
# screen: every place and size the X server gave a top-level window of the
# program (the outline is a frameless one), taken from the server's own
# reports of each change rather than from looks at the screen, which a loaded
# machine spaces too far apart for an animation of a fifth of a second. Once
# stopped, one "WxH+X+Y" a line in $E2E_TMP/outline.txt.
start_outline_sampler() {
  E2E_APP_ID_BASE=$(app_id_base)
  start_xev "$E2E_TMP/outline-events.txt" root -event substructure
}
stop_outline_sampler() {
  local id g
  stop_xev
  # "window 0x800051, (866,650), width 105, height 86" of each creation and
  # change of a top-level window.
  sed -nE 's/.*window (0x[0-9a-f]+), \((-?[0-9]+),(-?[0-9]+)\), width ([0-9]+), height ([0-9]+).*/\1 \4x\5+\2+\3/p' \
    "$E2E_TMP/outline-events.txt" | while read -r id g; do
      [ $((id & ~0x1FFFFF)) = "$E2E_APP_ID_BASE" ] && [ "${g%%+*}" != 1x1 ] && echo "$g"
    done >"$E2E_TMP/outline.txt" || true
}
# How many outline samples had their centre in the given screen rectangle
# and were at most the given size: outline_samples_in x0 y0 x1 y1 maxw maxh
outline_samples_in() {
  awk -F'[x+]' -v x0="$1" -v y0="$2" -v x1="$3" -v y1="$4" -v mw="$5" -v mh="$6" '
    { cx = $3 + $1 / 2; cy = $4 + $2 / 2
      if (cx >= x0 && cx < x1 && cy >= y0 && cy < y1 && $1 <= mw && $2 <= mh) n++ }
    END { print n + 0 }' "$E2E_TMP/outline.txt"
}

# ---- the desktops' own panels and notification servers -------------------

# The desktop's parts keep their settings, caches and data here, apart from
# the program's (start_app gives it folders of its own).
desktop_env() {
  XDG_CONFIG_HOME="$E2E_TMP/desktop/config" XDG_CACHE_HOME="$E2E_TMP/desktop/cache" \
    XDG_DATA_HOME="$E2E_TMP/desktop/data" "$@"
}

# The services the session bus starts on demand (xfconfd, for one) get the
# desktop's folders too, never the user's own.
desktop_on_bus() {
  mkdir -p "$E2E_TMP/desktop/config" "$E2E_TMP/desktop/cache" "$E2E_TMP/desktop/data"
  desktop_env bash -c 'dbus-update-activation-environment XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME' \
    || fail "the session bus did not take the desktop's folders"
}

# True when the session bus's StatusNotifierWatcher says a host shows items.
sni_host_registered() {
  dbus-send --session --print-reply --dest=org.kde.StatusNotifierWatcher /StatusNotifierWatcher \
    org.freedesktop.DBus.Properties.Get string:org.kde.StatusNotifierWatcher \
    string:IsStatusNotifierHostRegistered 2>/dev/null | grep -q 'boolean true'
}

# The desktop's own panel with its notification area alone, as the desktop
# starts it (tests/e2e/desktops/): xfce4-panel at the top of the screen,
# lxqt-panel at the bottom. Each offers both roads: it takes the X11 tray
# and runs a StatusNotifierWatcher with itself as the host. Returns once
# both are up and the panel's window is on screen ($E2E_PANEL_WINDOW).
#   start_panel xfce|lxqt
start_panel() {
  local conf="$E2E_TMP/desktop/config" class
  case "$1" in
    xfce)
      # xfconfd, which holds the panel's settings, is started by the bus
      # (desktop_on_bus).
      mkdir -p "$conf/xfce4/xfconf/xfce-perchannel-xml"
      cp "$E2E_DIR/desktops/xfce4-panel.xml" "$conf/xfce4/xfconf/xfce-perchannel-xml/"
      desktop_env xfce4-panel >"$E2E_TMP/panel.log" 2>&1 &
      class=xfce4-panel ;;
    lxqt)
      mkdir -p "$conf/lxqt"
      cp "$E2E_DIR/desktops/lxqt-panel.conf" "$conf/lxqt/panel.conf"
      desktop_env lxqt-panel >"$E2E_TMP/panel.log" 2>&1 &
      class=lxqt-panel ;;
    *) fail "start_panel: xfce or lxqt, not $1" ;;
  esac
  E2E_PIDS+=($!)
  # The panel's window: the widest of its client's windows on screen.
  panel_up() {
    local id w
    E2E_PANEL_WINDOW=$(for id in $(xdotool search --onlyvisible --classname "$class" 2>/dev/null); do
        read -r _ _ w _ <<<"$(geometry "$id" 2>/dev/null)"
        echo "${w:-0} $id"
      done | sort -n | tail -n1 | cut -d' ' -f2)
    [ -n "$E2E_PANEL_WINDOW" ] && selection_owned _NET_SYSTEM_TRAY_S0 && sni_host_registered
  }
  wait_until 300 panel_up || fail "$class did not start: $(cat "$E2E_TMP/panel.log")"
}

# The desktop's own notification server: start_notification_server xfce|lxqt
start_notification_server() {
  local server
  case "$1" in
    xfce) server=$(ls /usr/lib/*/xfce4/notifyd/xfce4-notifyd 2>/dev/null | head -n1) ;;
    lxqt) server=lxqt-notificationd ;;
    *) fail "start_notification_server: xfce or lxqt, not $1" ;;
  esac
  [ -n "$server" ] || fail "xfce4-notifyd is not installed"
  desktop_env "$server" >"$E2E_TMP/notification-server.log" 2>&1 &
  E2E_PIDS+=($!)
  wait_until 300 bus_has_name org.freedesktop.Notifications \
    || fail "$server did not start: $(cat "$E2E_TMP/notification-server.log")"
}

# Where the panel shows the program's icon, as "X Y W H" on the screen: the
# box around the pixels of the icon's purple in a picture of the panel's
# window. Fails while the panel shows no such pixels. (A look takes a
# picture of the screen: wait for it in a few tries, not a hundred.)
panel_icon_box() {
  local x y w h box bw bh bx by
  read -r x y w h <<<"$(geometry "$E2E_PANEL_WINDOW" 2>/dev/null)"
  [ -n "$h" ] || return 1
  box=$(import -window root -crop "${w}x${h}+${x}+${y}" +repage png:- 2>/dev/null \
    | convert png:- -fuzz 10% -fill red -opaque '#5b2bb0' -fuzz 0 -fill black +opaque red -format '%@' info: 2>/dev/null)
  [[ "$box" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || return 1
  bw=${BASH_REMATCH[1]} bh=${BASH_REMATCH[2]} bx=${BASH_REMATCH[3]} by=${BASH_REMATCH[4]}
  [ "$bw" -ge 6 ] && [ "$bh" -ge 6 ] && [ "$bw" -le 64 ] && [ "$bh" -le 64 ] || return 1
  echo "$((x + bx)) $((y + by)) $bw $bh"
}

# The program's icon where the panel shows it, once the panel has stopped
# moving it: two looks a moment apart agree (another client's icon docking
# in the panel, as lxqt-notificationd's may at any time, shifts ours).
settled_panel_icon_box() {
  local box again
  for _ in $(seq 1 30); do
    if box=$(panel_icon_box) && sleep 0.3 && again=$(panel_icon_box) && [ "$box" = "$again" ]; then
      echo "$box"
      return 0
    fi
  done
  return 1
}

# Clicks the program's icon where the panel shows it: click_panel_icon <button>
# (E2E_PANEL_ICON_CLICKED: the icon's box, where it was clicked).
click_panel_icon() {
  local x y w h
  E2E_PANEL_ICON_CLICKED=$(settled_panel_icon_box) || { screenshot no-panel-icon; fail "the panel shows no icon of the program"; }
  read -r x y w h <<<"$E2E_PANEL_ICON_CLICKED"
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) sleep 0.1 click "$1"
}

# A speech service of the test's own: speech-dispatcher with its espeak-ng
# module alone, playing into a private PulseAudio whose only sink is a null
# sink (without a sound server the module waits for one), on sockets in the
# test folder; SPEECHD_ADDRESS and PULSE_SERVER lead the program there. Its
# protocol log, $E2E_SPEECH_LOG, holds every command and text a client sent,
# each line stamped with the time. Skips the test (77) without the service.
start_speech_service() {
  command -v speech-dispatcher >/dev/null && [ -x /usr/lib/speech-dispatcher-modules/sd_espeak-ng ] \
    || { echo "skip: speech-dispatcher with espeak-ng is not installed"; exit 77; }
  export PULSE_SERVER="unix:$E2E_TMP/pulse.sock"
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    -L "module-native-protocol-unix socket=$E2E_TMP/pulse.sock auth-anonymous=1" -L module-null-sink \
    >"$E2E_TMP/pulse.log" 2>&1 &
  E2E_PIDS+=($!)
  wait_until 100 test -S "$E2E_TMP/pulse.sock" || fail "pulseaudio did not start: $(cat "$E2E_TMP/pulse.log")"
  local conf="$E2E_TMP/speechd"
  mkdir -p "$conf/modules"
  ln -s /etc/speech-dispatcher/modules/espeak-ng.conf "$conf/modules/espeak-ng.conf"
  E2E_SPEECH_LOG="$E2E_TMP/speechd-protocol.log"
  cat >"$conf/speechd.conf" <<CONF
LogLevel 3
CustomLogFile "protocol" "$E2E_SPEECH_LOG"
AudioOutputMethod "pulse"
AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"
DefaultModule espeak-ng
CONF
  speech-dispatcher -s -t 0 -c unix_socket -S "$E2E_TMP/speechd.sock" -C "$conf" -L "$E2E_TMP/speechd-log" \
    -P "$E2E_TMP/speechd.pid" >"$E2E_TMP/speechd.out" 2>&1 &
  E2E_PIDS+=($!)
  export SPEECHD_ADDRESS="unix_socket:$E2E_TMP/speechd.sock"
  wait_until 300 test -S "$E2E_TMP/speechd.sock" || fail "speech-dispatcher did not start: $(cat "$E2E_TMP/speechd.out")"
}

# The lines of text and commands clients sent to the speech service, as
# "<epoch seconds.microseconds> <line>" (the log keeps each line's CR LF).
speech_sent() {
  grep -a 'DATA:|' "$E2E_SPEECH_LOG" 2>/dev/null | tr -d '\r' \
    | sed -n 's/^\[\(.*\) : \([0-9]*\)\] speechd: *[0-9]*:DATA:|\(.*\)$/\1|\2|\3/p' \
    | while IFS='|' read -r when usec line; do
        printf '%s.%06d %s\n' "$(date -d "$when" +%s)" "$usec" "$line"
      done
}

# Waits until the program has sent at least n bubbles as notifications,
# looking at the notification server meanwhile (by default dunst's count of
# those it displays; else a command that prints how many of the program's it
# holds): fails unless there was never more than one of them.
#   bubbles_one_at_a_time <n> [count command...]
bubbles_one_at_a_time() {
  local n=$1 most=0 d
  shift
  [ $# -gt 0 ] || set -- dunst_count displayed
  for _ in $(seq 1 300); do
    d=$("$@")
    [ "$d" -gt "$most" ] && most=$d
    notify_calls_at_least "$n" && break
    sleep 0.1
  done
  notify_calls_at_least "$n" || fail "fewer than $n bubbles: $(cat "$E2E_NOTES")"
  [ "$most" = 1 ] || fail "expected one bubble at a time, saw $most"
}

# Runs a command that masters the bubble on screen (a click, an action) and
# checks that the progress file then marks one entry of n, and that it is
# the word of a bubble sent shortly before (a loaded machine lets the
# notification server show a bubble some ticks after it was sent); entries
# are named w01, w02... Prints the word.
#   master_bubble_by <progress file> <n> <command...>
# Fails with the message (and the log) unless the jq filter holds over the
# notification log read as one array: notes_hold <filter> <message>
notes_hold() { jq -s -e "$1" "$E2E_NOTES" >/dev/null || fail "$2: $(cat "$E2E_NOTES")"; }

# After a click on a notification: waits for the progress file, checks that
# exactly one entry of the first n is mastered and that it is the one of the
# last bubble sent before the server reported the click (the last one the
# log holds); prints its word.
#   mastered_the_clicked <progress file> <n>
mastered_the_clicked() {
  local flagged word clicked
  wait_until 100 test -s "$1" || { screenshot no-progress; fail "a click on the bubble mastered nothing"; }
  mapfile -t flagged < <(mastered_slots "$1" "$2")
  [ "${#flagged[@]}" = 1 ] || fail "expected one mastered flag, found ${flagged[*]:-none}"
  word=$(printf 'w%02d' "${flagged[0]}")
  clicked=$(jq -r -s '(to_entries | map(select(.value.signal == "ActionInvoked")) | .[-1].key) as $at
    | [.[:$at][] | select(.call == "Notify") | .body][-1] | split("\n")[0]' "$E2E_NOTES")
  [ "$word" = "$clicked" ] || fail "mastered $word while the bubble clicked showed $clicked"
  echo "$word"
}

master_bubble_by() {
  local file=$1 n=$2 word flagged recent
  shift 2
  "$@"
  wait_until 100 test -s "$file" || fail "no progress file after: $*"
  recent=$(jq -r -s '[.[] | select(.call == "Notify") | .body | split("\n")[0]] | .[-10:] | join(" ")' "$E2E_NOTES")
  mapfile -t flagged < <(mastered_slots "$file" "$n")
  [ "${#flagged[@]}" = 1 ] || fail "expected one mastered flag, found ${flagged[*]:-none}"
  word=$(printf 'w%02d' "${flagged[0]}")
  [[ " $recent " == *" $word "* ]] || fail "mastered $word, not among the last bubbles: $recent"
  echo "$word"
}

# True when no bubble goes out for a while: half a second for one on its
# way, then more than two ticks of one second.
no_more_bubbles() {
  local shown
  sleep 0.5
  shown=$(notify_calls)
  sleep 2.5
  [ "$(notify_calls)" = "$shown" ]
}

# ---- KDE Plasma ------------------------------------------------------------

# Debian's own Plasma shell on X11 in the session (start_session --dbus
# desktop, with openbox or KWin): kded5 with its StatusNotifierWatcher, then
# plasmashell, its panel with the system tray and Plasma's notifications.
# The environment a Plasma session gives its programs is exported for the
# program too. Returns once the tray host and the notification server are
# up; E2E_PLASMA_MS: how long that took.
start_plasma() {
  local started
  command -v plasmashell >/dev/null && command -v kded5 >/dev/null \
    || fail "plasmashell and kded5 are not installed (scripts/setup.sh --test installs them)"
  export XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5 XDG_SESSION_TYPE=x11
  desktop_env bash -c 'dbus-update-activation-environment DISPLAY XDG_CURRENT_DESKTOP KDE_FULL_SESSION KDE_SESSION_VERSION XDG_SESSION_TYPE XDG_RUNTIME_DIR' \
    || fail "the session bus did not take the display"
  started=$(date +%s%N)
  desktop_env kded5 >"$E2E_TMP/kded5.log" 2>&1 &
  E2E_PIDS+=($!)
  wait_until 300 bus_has_name org.kde.kded5 || fail "kded5 did not start: $(tail -5 "$E2E_TMP/kded5.log")"
  # A Plasma session's start loads kded's modules in phases; the watcher is
  # the one the program needs.
  dbus-send --session --print-reply --dest=org.kde.kded5 /kded org.kde.kded5.loadModule string:statusnotifierwatcher \
    | grep -q 'boolean true' || fail "kded5 did not load its StatusNotifierWatcher"
  desktop_env plasmashell >"$E2E_TMP/plasmashell.log" 2>&1 &
  E2E_PIDS+=($!)
  plasma_up() { sni_host_registered && bus_has_name org.freedesktop.Notifications; }
  wait_until 600 plasma_up || { screenshot no-plasma; fail "plasmashell did not come up: $(tail -5 "$E2E_TMP/plasmashell.log")"; }
  E2E_PLASMA_MS=$(( ($(date +%s%N) - started) / 1000000 ))
}

# Plasma's notification popup on screen, as "X Y W H": a window of
# plasmashell at the bottom right, above the panel (the panel is wider).
plasma_popup() {
  local id x y w h
  for id in $(xdotool search --onlyvisible --classname plasmashell 2>/dev/null); do
    read -r x y w h <<<"$(geometry "$id" 2>/dev/null)"
    [ -n "$h" ] || continue
    if [ "$x" -gt 400 ] && [ "$y" -gt 400 ] && [ "$w" -lt 600 ] && [ "$h" -gt 40 ] && [ "$h" -lt 300 ]; then
      echo "$x $y $w $h"; return 0
    fi
  done
  return 1
}

# The program's user settings of a Plasma session (kdeglobals, which Qt
# reads under KDE) with the colours of Debian's Breeze Light scheme, as
# Plasma writes them when the scheme is applied: each group of the scheme
# file but its [General]. E2E_HIGHLIGHT: the selection colour (0xRRGGBB),
# the one the program's outline is drawn in.
write_plasma_colours() {
  local scheme=/usr/share/color-schemes/BreezeLight.colors conf="$E2E_TMP/config-home" rgb
  [ -f "$scheme" ] || fail "no Breeze colour scheme ($scheme; plasma-workspace installs it)"
  mkdir -p "$conf"
  {
    awk '/^\[/ { keep = ($0 != "[General]") } keep' "$scheme"
    printf '\n[General]\nColorScheme=BreezeLight\n\n[KDE]\nLookAndFeelPackage=org.kde.breeze.desktop\n'
  } >"$conf/kdeglobals"
  rgb=$(ini_get "$conf/kdeglobals" Colors:Selection BackgroundNormal)
  [[ "$rgb" =~ ^([0-9]+),([0-9]+),([0-9]+)$ ]] || fail "no selection colour in $scheme"
  E2E_HIGHLIGHT=$(printf '0x%02x%02x%02x' "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" "${BASH_REMATCH[3]}")
}

# ---- the outline as the screen shows it ------------------------------------

# True when two pictures of the screen half a second apart are the same: a
# desktop that is still drawing itself, or a window manager's animation,
# has come to rest.
screen_still() {
  import -window root "$E2E_TMP/still-1.png" 2>/dev/null && sleep 0.5 \
    && import -window root "$E2E_TMP/still-2.png" 2>/dev/null \
    && compare -metric AE "$E2E_TMP/still-1.png" "$E2E_TMP/still-2.png" null: >/dev/null 2>&1
}
# Waits (for at most about 30 s) until the screen is still.
wait_screen_still() {
  wait_until 30 screen_still || { screenshot restless; fail "the screen did not come to rest"; }
}

# The bits of the program's window ids above the client's range (0x1FFFFF
# on a server for 256 clients): the server hands out ids per client.
app_id_base() {
  local first
  first=$(app_search | head -n1)
  [ -n "$first" ] || fail "the program has no window to tell its windows by"
  echo $((first & ~0x1FFFFF))
}

# Watches the outline on the screen (outline_pixels.py) from now until
# stop_outline_pixels: what the screen shows inside it and of its line, in
# the given colour, compared with the screen now.
#   start_outline_pixels <file> <the outline's colour 0xRRGGBB>
start_outline_pixels() {
  local base
  base=$(app_id_base)
  E2E_PIXELS=$1
  rm -f "$E2E_PIXELS" "$E2E_PIXELS.stop"
  /usr/bin/python3 "$E2E_DIR/outline_pixels.py" "$base" 0xFFE00000 "$E2E_PIXELS" "$2" \
    >"$E2E_PIXELS.log" 2>&1 &
  E2E_PIXELS_PID=$!
  E2E_PIDS+=($E2E_PIXELS_PID)
  wait_until 300 grep -qs '^ready$' "$E2E_PIXELS" || fail "the outline watch did not start: $(cat "$E2E_PIXELS.log")"
}
stop_outline_pixels() {
  touch "$E2E_PIXELS.stop"
  wait "$E2E_PIXELS_PID" || fail "the outline watch failed: $(cat "$E2E_PIXELS.log")"
  sed -i '/^ready$/d' "$E2E_PIXELS"
}

# Checks what the watch saw of one flight of the outline: the X server held
# its inside out of its shape at every look, and the screen never showed
# its inside covered (more than half of the points inside neither what was
# there before nor the outline's line, which a compositor may show a frame
# behind); else the test fails. Then returns 0 when at least one look showed
# the line drawn, in its colour, over at least half its length, and 1 when
# none did; E2E_OUTLINE_SEEN says what was seen.
#   outline_drawn_right <what the flight was>
outline_drawn_right() {
  local looks
  looks=$(jq -s length "$E2E_PIXELS")
  [ "$looks" -gt 0 ] || fail "$1: no outline was seen"
  jq -s -e 'all(.shaped)' "$E2E_PIXELS" >/dev/null \
    || fail "$1: the outline's shape held its inside: $(jq -c -s 'map(select(.shaped | not))[0]' "$E2E_PIXELS")"
  jq -s -e 'all(.filled * 2 <= .points)' "$E2E_PIXELS" >/dev/null \
    || fail "$1: the screen showed the outline's inside covered: $(jq -c -s 'map(select(.filled * 2 > .points))[0]' "$E2E_PIXELS")"
  if jq -s -e 'any(.highlight >= .geometry[2] + .geometry[3])' "$E2E_PIXELS" >/dev/null; then
    E2E_OUTLINE_SEEN="$looks looks, $(jq -s 'map(select(.highlight >= .geometry[2] + .geometry[3])) | length' "$E2E_PIXELS") with the line drawn"
    return 0
  fi
  E2E_OUTLINE_SEEN="$1: the screen never showed the outline's line in $E2E_HIGHLIGHT ($looks looks; most pixels of it at once: $(jq -s 'map(.highlight) | max' "$E2E_PIXELS"))"
  return 1
}

# ---- a sway session -------------------------------------------------------

# A Wayland session: sway (headless, software rendering) with Xwayland and
# swaybar, on a private session bus that the test's own tools (run as root)
# may use beside the session's user. sway refuses root, so the session and
# the programs in it run as an unprivileged user (nobody) where the test
# runs as root: as_user is the prefix that runs a command as that user
# (empty otherwise), and $wl the session's folder. Exports DISPLAY (sway's
# Xwayland), WAYLAND_DISPLAY, SWAYSOCK, HOME, XDG_RUNTIME_DIR and
# DBUS_SESSION_BUS_ADDRESS. The headless seat has no keyboard of its own:
# hold_seat_keyboard gives it one.
start_sway_session() {
  local var value xwayland_pid
  for tool in sway swaybar Xwayland wtype; do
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
  private_bus_config session "$wl/bus" >"$wl/bus.conf"
  dbus-daemon --config-file="$wl/bus.conf" --nofork --nopidfile >"$E2E_TMP/dbus.log" 2>&1 &
  E2E_PIDS+=($!)
  wait_until 300 test -S "$wl/bus" || fail "session bus did not start: $(cat "$E2E_TMP/dbus.log")"
  chmod 777 "$wl/bus"
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$wl/bus"

  # sway writes its session's environment (DISPLAY of its Xwayland,
  # WAYLAND_DISPLAY, SWAYSOCK) where the test reads it.
  cat >"$wl/sway.conf" <<EOC
xwayland enable
output HEADLESS-1 resolution 1024x768 position 0 0
bar {
  position bottom
  tray_output *
}
exec env > $wl/home/session.env
EOC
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
}

# The program's folder for a sway session: one English level of 20
# entries, bubbles every second, and the folder the session's user's.
make_sway_program() {
  make_program_dir
  write_settings Time1=1 Time2=1 MaxWord=30 AutoRun=0 Flag1=6 Flag2=0 --level 英语测试 Test.txt
  for n in $(seq 1 20); do printf '%d\tw%02d\t\tnote %d\tn.\n' "$n" "$n" "$n"; done \
    | write_word_file "$E2E_APP/dat/Test.txt"
  [ ${#as_user[@]} = 0 ] || chown -R 65534:65534 "$E2E_APP"
}

# Starts the program as the session starts a program (no platform chosen
# for it), as the session's user, logging to the file named
# ($E2E_TMP/app.log unless told); the log tells what became of the boss key.
#   start_sway_app [log]
start_sway_app() {
  "${as_user[@]}" env -u QT_QPA_PLATFORM HOME="$HOME" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" XDG_CONFIG_DIRS="$E2E_XDG_CONFIG" \
    XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_SESSION_TYPE=wayland \
    QT_LOGGING_RULES="velmarind.keys.debug=true" "$E2E_APP/velmarind" >"${1:-$E2E_TMP/app.log}" 2>&1 &
  E2E_APP_PID=$!
  E2E_PIDS+=($E2E_APP_PID)
}

# Runs a command as the session's user, in the session's environment (no
# window system chosen for it: the session's programs choose their own).
# Programs that the test stops later are started with "${as_user[@]}"
# written out, so that their process id is their own.
as_session_user() { "${as_user[@]}" env -u QT_QPA_PLATFORM HOME="$HOME" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" "$@"; }

# Keys typed by wtype come from a virtual keyboard of its own, there only
# while it types. On a seat without another keyboard each wtype gives the
# seat its keyboard anew: the windows' clients are told, ask for a keyboard
# of their own, and by then the first key is down already; the compositor
# tells them of it as held at the keyboard's entry, which is no press, so
# that every client (Wayland's and Xwayland's alike) loses the press and
# sees only the release. A user's seat keeps its keyboard: this gives the
# headless seat one that stays for the rest of the test. Keys given are
# typed first (its keymap is made of them).
#   hold_seat_keyboard [key...]
hold_seat_keyboard() {
  local before keys=() key
  for key in "$@"; do keys+=(-k "$key"); done
  before=$(seat_keyboards)
  "${as_user[@]}" env XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR" WAYLAND_DISPLAY="$WAYLAND_DISPLAY" wtype ${keys[@]+"${keys[@]}"} -s 3600000 &
  E2E_SEAT_KEYBOARD=$!
  E2E_PIDS+=($E2E_SEAT_KEYBOARD)
  wait_until 100 eval '[ "$(seat_keyboards)" -gt "$before" ]' || fail "the seat did not take the keyboard"
}
release_seat_keyboard() {
  kill "$E2E_SEAT_KEYBOARD" 2>/dev/null || true
  wait "$E2E_SEAT_KEYBOARD" 2>/dev/null || true
}
# How many keyboards the seat has.
seat_keyboards() { swaymsg -t get_inputs -r 2>/dev/null | jq '[.[] | select(.type == "keyboard")] | length'; }

# Gives the window of the title (a regular expression) sway's focus, as a
# click on it would, and returns once sway has given it.
#   sway_focus <title>
sway_focus() {
  local title=$1
  for _ in $(seq 1 100); do
    swaymsg "[title=\"$title\"] focus" >/dev/null 2>&1 || true
    swaymsg -t get_tree -r 2>/dev/null \
      | jq -e --arg t "$title" '[.. | objects | select(.focused? == true) | .name // ""] | any(test($t))' >/dev/null \
      && return 0
    sleep 0.1
  done
  fail "sway did not focus the window titled $title"
}
