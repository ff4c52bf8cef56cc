#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for a bounded time,
# starting from its committed seed corpus in fuzz/corpus/<target>/ (small
# bundled word files and the bad inputs the tests know). What a run finds
# goes to the build folder, never into the sources.
# Usage: scripts/fuzz.sh [seconds per target, default 20]
set -eu
case "${1:-}" in
  -h|--help) sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
seconds=${1:-20}
case "$seconds" in
  ''|*[!0-9]*) echo "usage: $0 [seconds per target]" >&2; exit 2 ;;
esac
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMARIND_FUZZ_BUILD:-$root/build-fuzz}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
  -DVELMARIND_UI=OFF -DVELMARIND_BENCHMARKS=OFF -DVELMARIND_FUZZ=ON >/dev/null
targets="fuzz_codec fuzz_word_file fuzz_progress fuzz_profile fuzz_import fuzz_check_lines"
ninja -C "$build" -j2 $targets

status=0
for target in $targets; do
  corpus="$build/corpus/$target"
  seeds="$root/fuzz/corpus/$target"
  if [ ! -d "$seeds" ] || [ -z "$(ls -A "$seeds")" ]; then
    echo "$target: no seed corpus in $seeds" >&2
    status=1
    continue
  fi
  mkdir -p "$corpus"
  echo "== $target: ${seconds}s"
  # Crash inputs land in the build folder, never in the sources.
  if ! (cd "$build" && "$build/fuzz/$target" -max_total_time="$seconds" -max_len=65536 \
          -rss_limit_mb=2048 -print_final_stats=1 "$corpus" "$seeds"); then
    echo "$target: FAILED (crash input saved in $build)" >&2
    status=1
  fi
done
exit $status
