#!/usr/bin/env bash
# Builds the About box's credit logic with ThreadSanitizer and runs its tests
# (the drawing thread against opens, closes, pauses and clicks).
#   scripts/tsan.sh [build-dir] [extra cmake options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build-tsan}; shift || true
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMARIND_UI=OFF -DVELMARIND_TSAN=ON -DVELMARIND_BENCHMARKS=OFF "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)" --target test_about
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
"$dir/tests/test_about" --gtest_brief=1
