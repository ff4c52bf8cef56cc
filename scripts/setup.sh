#!/usr/bin/env bash
# Installs the Debian packages Velmarind needs. Installs only what is missing;
# uses sudo when not root.
#   scripts/setup.sh            what building and running the program need
#   scripts/setup.sh --package  that, and what building the Debian package needs
#   scripts/setup.sh --test     all of it, and what the tests, the checks and
#                               the test desktops need
set -euo pipefail

# Building and running: compiler, Qt, the libraries linked, and what the
# running program uses (session bus, speech, fonts for Chinese text, Qt's
# own translations).
RUN_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libsqlite3-dev libzip-dev libzstd-dev
  qt6-base-dev libgl-dev libx11-dev libxcb1-dev libpng-dev
  qt6-speech-dev qt6-declarative-dev qt6-speech-speechd-plugin
  speech-dispatcher speech-dispatcher-espeak-ng
  dbus fonts-wqy-microhei qt6-translations-l10n
)

# Building the Debian package (scripts/package.sh): dpkg-shlibdeps and file.
PACKAGE_PACKAGES=(
  dpkg-dev file
)

# Testing: test and benchmark libraries, sanitizers and fuzzers (clang), the
# X server, window managers, trays, panels, notification servers and shells
# the end-to-end tests run, the checks on the shipped files, and the tools
# the developer scripts use.
TEST_PACKAGES=(
  clang libclang-rt-14-dev
  sqlite3 faketime zstd
  libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
  xvfb xauth openbox trayer xdotool x11-utils x11-xkb-utils x11-xserver-utils imagemagick
  sway xwayland wtype
  dbus-bin python3 python3-dbus python3-gi dunst jq
  desktop-file-utils appstream librsvg2-bin
  opencc lintian
  xfce4-panel xfconf xfce4-notifyd lxqt-panel lxqt-notificationd
  pulseaudio
  xdg-desktop-portal xdg-desktop-portal-kde plasma-workspace plasma-desktop kwin-x11
  libglib2.0-bin gnome-settings-daemon-common gnome-shell gnome-shell-extension-appindicator gjs gnome-settings-daemon
)

case "${1:-}" in
  "") PACKAGES=("${RUN_PACKAGES[@]}") ;;
  --package) PACKAGES=("${RUN_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}") ;;
  --test) PACKAGES=("${RUN_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  -h|--help) sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  *) echo "usage: $0 [--package|--test]" >&2; exit 2 ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
