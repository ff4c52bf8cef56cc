#!/bin/sh
# Builds the libFuzzer targets with clang (every library they link built with
# coverage and the sanitizers, which fuzz/check_instrumented.py checks), then
# runs each for a bounded time, starting from its committed seed corpus in
# fuzz/corpus/<target>/, and prints per target the runs made and the coverage
# at the start and at the end. What a run finds goes to the build folder,
# never into the sources.
# Usage: scripts/fuzz.sh [seconds per target, default 20] [target...]
set -eu
case "${1:-}" in
  -h|--help) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
seconds=${1:-20}
case "$seconds" in
  ''|*[!0-9]*) echo "usage: $0 [seconds per target] [target...]" >&2; exit 2 ;;
esac
[ $# -gt 0 ] && shift
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VELMARIND_FUZZ_BUILD:-$root/build-fuzz}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBUILD_TESTING=OFF -DVELMARIND_BENCHMARKS=OFF -DVELMARIND_FUZZ=ON >/dev/null
if [ $# -gt 0 ]; then
  targets="$*"
else
  targets=$(cd "$root/fuzz" && ls fuzz_*.cpp | sed 's/\.cpp$//' | tr '\n' ' ')
fi
ninja -C "$build" -j2 $targets

# A fuzzer whose libraries lack coverage sees only its harness: refuse to run.
# (The libraries the targets asked for: a single target may not need them all.)
libraries=$(ls "$build"/libvelmarind_*.a "$build"/tools/libvelmarind_*.a 2>/dev/null || true)
[ -n "$libraries" ] || { echo "no libraries built in $build" >&2; exit 1; }
# shellcheck disable=SC2086  # one path per word, none with spaces
python3 "$root/fuzz/check_instrumented.py" $libraries

status=0
summary=""
for target in $targets; do
  corpus="$build/corpus/$target"
  seeds="$root/fuzz/corpus/$target"
  if [ ! -d "$seeds" ] || [ -z "$(ls -A "$seeds")" ]; then
    echo "$target: no seed corpus in $seeds" >&2
    status=1
    continue
  fi
  mkdir -p "$corpus"
  log="$build/$target.log"
  echo "== $target: ${seconds}s"
  # Crash inputs land in the build folder, never in the sources.
  if ! (cd "$build" && "$build/fuzz/$target" -max_total_time="$seconds" -max_len=65536 \
          -rss_limit_mb=2048 -print_final_stats=1 "$corpus" "$seeds") >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "$target: FAILED (crash input saved in $build, log $log)" >&2
    status=1
  fi
  start=$(sed -n 's/.*INITED cov: \([0-9]*\).*/\1/p' "$log" | head -n 1)
  end=$(sed -n 's/^#[0-9]*.* cov: \([0-9]*\).*/\1/p' "$log" | tail -n 1)
  runs=$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$log" | tail -n 1)
  summary="$summary$(printf '%-20s runs %10s   coverage %6s -> %6s' "$target" "${runs:-?}" "${start:-?}" "${end:-?}")
"
done
printf '\n== fuzz summary (%ss per target)\n%s' "$seconds" "$summary"
exit $status
