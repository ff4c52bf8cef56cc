#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Installs only what is missing; uses sudo when not root.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libsqlite3-dev sqlite3 faketime libzip-dev libzstd-dev zstd
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libgl-dev libx11-dev libxcb1-dev zlib1g-dev libpng-dev qt6-charts-dev
  xvfb xauth openbox trayer xdotool x11-utils x11-xkb-utils x11-xserver-utils imagemagick
  sway xwayland wtype
  dbus dbus-bin python3 python3-dbus python3-gi dunst jq
  fonts-wqy-microhei qt6-translations-l10n
  desktop-file-utils appstream file dpkg-dev librsvg2-bin
  opencc lintian
  xfce4-panel xfconf xfce4-notifyd lxqt-panel lxqt-notificationd
  qt6-speech-dev qt6-declarative-dev qt6-speech-speechd-plugin
  speech-dispatcher speech-dispatcher-espeak-ng pulseaudio
)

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
