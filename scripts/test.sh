#!/usr/bin/env bash
# Sets up, builds (warnings are errors) and runs every test: the logic tests,
# the window tests (offscreen) and the end-to-end tests (Xvfb with a tray
# host and a window manager).
#   scripts/test.sh [build-dir] [extra cmake options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build-test}; shift || true
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$dir" -DVELMARIND_WERROR=ON "$@"
cd "$dir"
ctest --output-on-failure -j "$(nproc)" -LE e2e
# An end-to-end test drives real desktops whose start-up can take longer on
# a loaded machine than a test waits: one that fails runs once more, and
# fails the run when it fails again.
ctest --output-on-failure -L e2e --repeat until-pass:2
