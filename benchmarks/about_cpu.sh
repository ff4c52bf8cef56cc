#!/usr/bin/env bash
# CPU cost of the open About box, read from the process's own CPU time.
# Each executable given runs in turn under one Xvfb with openbox: idle with
# its main dialog for a span, then with the About box open for as long; the
# process's user + system time (/proc/<pid>/stat) is read before and after
# each span and printed as a share of one core. Give two executables (say a
# build before and after a change) to compare them in one run; the pair is
# measured twice, in alternating order, to even out the machine's load.
#   bash benchmarks/about_cpu.sh [-s seconds] <velmarind> [<velmarind>...]
set -euo pipefail
# The end-to-end helpers run each test in namespaces of its own (see
# tests/e2e/own_namespaces.sh); enter them here, with this script's own arguments.
source "$(dirname "$0")/../tests/e2e/own_namespaces.sh" "$0" "$@"
span=20
if [ "${1:-}" = "-s" ]; then span=$2; shift 2; fi
[ $# -ge 1 ] || { echo "usage: $0 [-s seconds] <velmarind> [<velmarind>...]" >&2; exit 2; }
exes=()
for e in "$@"; do exes+=("$(cd "$(dirname "$e")" && pwd)/$(basename "$e")"); done
source "$(dirname "$0")/../tests/e2e/lib.sh" "${exes[0]}" "$(dirname "${exes[0]}")"
start_x
start_wm

ticks_per_s=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$E2E_APP_PID/stat"; }
now_ms() { date +%s%3N; }
# The CPU share of one core over a span of $span seconds.
measure() {
  local t0 c0 t1 c1
  t0=$(now_ms); c0=$(cpu_ticks)
  sleep "$span"
  t1=$(now_ms); c1=$(cpu_ticks)
  awk -v c=$((c1 - c0)) -v hz="$ticks_per_s" -v ms=$((t1 - t0)) 'BEGIN { printf "%.2f", 100 * c / hz / (ms / 1000) }'
}

# Runs one executable: prints "<idle %> <About open %>".
run_one() {
  local win about idle open
  E2E_EXE=$1
  rm -rf "$E2E_TMP/app"
  make_program_dir
  cp "$(dirname "$1")/dat/JapaneseN5.txt" "$E2E_APP/dat/" 2>/dev/null || true
  printf '[Setting]\nAutoRun=0\nFlag1=3\nFlag2=12\n[Word]\nCount=1\nWA1=日语N5\nWB1=JapaneseN5.txt\n' \
    >"$E2E_APP/dat/Velmarind.ini"
  start_app
  win=$(wait_window "Tobrelunv1.3") || fail "main dialog of $1 did not appear"
  sleep 2
  idle=$(measure)
  # 关于 is eleven Tabs from 开始 with the part-2 boxes enabled.
  press_after_tabs "$win" 11
  about=$(wait_window "关于 Velmarind") || fail "About box of $1 did not open"
  sleep 2
  open=$(measure)
  kill "$E2E_APP_PID" 2>/dev/null || true
  wait "$E2E_APP_PID" 2>/dev/null || true
  echo "$idle $open"
}

order=("${exes[@]}")
rounds=1
[ ${#exes[@]} -gt 1 ] && rounds=2
for round in $(seq 1 "$rounds"); do
  for exe in "${order[@]}"; do
    read -r idle open <<<"$(run_one "$exe")"
    echo "$exe: CPU of one core over ${span} s: main dialog idle ${idle} %, About box open ${open} %"
  done
  # Reverse the order for the next round.
  rev=(); for ((i=${#order[@]}-1; i>=0; i--)); do rev+=("${order[$i]}"); done; order=("${rev[@]}")
done
