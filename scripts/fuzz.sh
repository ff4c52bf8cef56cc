#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for a bounded time.
# Usage: scripts/fuzz.sh [seconds per target, default 20]
set -eu
seconds=${1:-20}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMARIND_FUZZ_BUILD:-$root/build-fuzz}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
  -DVELMARIND_UI=OFF -DVELMARIND_BENCHMARKS=OFF -DVELMARIND_FUZZ=ON >/dev/null
targets="fuzz_word_file fuzz_progress fuzz_profile fuzz_import fuzz_check_lines"
ninja -C "$build" -j2 $targets

status=0
for target in $targets; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  echo "== $target: ${seconds}s"
  # Crash inputs land in the build folder, never in the sources.
  if ! (cd "$build" && "$build/fuzz/$target" -max_total_time="$seconds" -max_len=65536 \
          -rss_limit_mb=2048 -print_final_stats=1 "$corpus"); then
    echo "$target: FAILED (crash input saved in $build)" >&2
    status=1
  fi
done
exit $status
