#!/usr/bin/env bash
# Builds the About box with ThreadSanitizer and runs its tests: the credit
# logic's (the drawing thread against opens, closes, pauses and clicks) and
# the About window's own (the real off-screen surface and the frame hand-off
# to the window, offscreen, several times over so that more interleavings
# are seen).
#   scripts/tsan.sh [build-dir] [extra cmake options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" = -h ] || [ "${1:-}" = --help ]; then
  echo "usage: $0 [build-dir] [extra cmake options...]" >&2
  exit 2
fi
dir=${1:-$root/build-tsan}; shift || true
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMARIND_TSAN=ON -DVELMARIND_BENCHMARKS=OFF "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)" --target test_about test_ui
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
"$dir/tests/test_about" --gtest_brief=1 --gtest_repeat=3
# The window tests never see the developer's display.
env -u DISPLAY QT_QPA_PLATFORM=offscreen \
  "$dir/test_ui" --gtest_filter='AboutBox*' --gtest_brief=1 --gtest_repeat=5
