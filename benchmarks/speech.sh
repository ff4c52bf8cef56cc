#!/usr/bin/env bash
# Speaking the words, measured with a real speech-dispatcher (the end-to-end
# tests' own, see start_speech_service in tests/e2e/lib.sh) and bubbles as
# desktop notifications on a private session bus:
#  1. latency: from a bubble's Notify call on the bus (dbus-monitor's time
#     stamp) to its word in the service's protocol log (the service's time
#     stamp), for each bubble once the service is up; one-part bubbles of
#     word and reading every second, Japanese N5;
#  2. idle CPU between bubbles: the program's user + system time over a span
#     that starts just after a bubble and ends before the next (bubbles every
#     20 s), with the option on and with it off.
#   bash benchmarks/speech.sh [-n bubbles] [-s seconds] <velmarind>
set -euo pipefail
source "$(dirname "$0")/../tests/e2e/own_namespaces.sh" "$0" "$@"
count=20 span=15
while [ $# -gt 1 ]; do
  case "$1" in
    -n) count=$2; shift 2 ;;
    -s) span=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -eq 1 ] || { echo "usage: $0 [-n bubbles] [-s seconds] <velmarind>" >&2; exit 2; }
exe="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
source "$(dirname "$0")/../tests/e2e/lib.sh" "$exe" "$(dirname "$exe")"
start_speech_service
start_session --tray none --dbus tray

monitor="$E2E_TMP/notify-monitor.txt"
dbus-monitor --session "type='method_call',interface='org.freedesktop.Notifications',member='Notify'" >"$monitor" 2>&1 &
E2E_PIDS+=($!)
# Each Notify as "<epoch seconds> <body>" (the body is its fifth string).
notifies() {
  awk '/member=Notify/ { split($0, a, "time="); split(a[2], b, " "); t = b[1]; n = 0; next }
       t != "" && /^ *string "/ { if (++n == 4) { sub(/^ *string "/, ""); sub(/"$/, ""); print t, $0; t = "" } }' "$monitor"
}

run_app() {  # run_app <settings...>
  rm -rf "$E2E_TMP/app"
  make_program_dir
  cp "$(dirname "$exe")/dat/JapaneseN5.txt" "$E2E_APP/dat/"
  write_settings AutoRun=0 Flag1=10 Flag2=0 "$@" --level 日语N5 JapaneseN5.txt
  start_app
  local win
  win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not appear"
  xdotool windowactivate --sync "$win" key --clearmodifiers Return
}
words() { speech_sent | awk '$2 !~ /^(SET|GET|LIST|speak|\.|CANCEL|STOP|QUIT)/'; }
stop_app() { kill "$E2E_APP_PID" 2>/dev/null || true; wait "$E2E_APP_PID" 2>/dev/null || true; }

# --- 1. latency
run_app Time1=1 Speak=1
wait_until 1200 eval '[ "$(words | wc -l)" -ge 1 ]' || fail "no word reached the service"
first=$(words | head -n1 | cut -d' ' -f1)
wait_until $((count * 30)) eval '[ "$(words | awk -v f="$first" "\$1 > f + 1" | wc -l)" -ge "$count" ]' \
  || fail "fewer than $count words after the service came up"
stop_app
words >"$E2E_TMP/words.txt"
notifies >"$E2E_TMP/notifies.txt"
# For each bubble shown once the service is up (a second after the first
# word said), its own word nearest in time (within 2 s): the body is the
# word, or ends in "(word)". The request may reach the service before the
# Notify call reaches the bus: such a latency is negative.
latencies=$(awk -v f="$first" '$1 > f + 1' "$E2E_TMP/notifies.txt" | while read -r t b; do
  awk -v t="$t" -v b="$b" '{ w = substr($0, index($0, " ") + 1); d = ($1 - t) * 1000; a = d < 0 ? -d : d
      if ((b == w || substr(b, length(b) - length(w) - 1) == "(" w ")") && a < 2000 && (best == "" || a < besta)) {
        best = d; besta = a } }
    END { if (best != "") printf "%.1f\n", best }' "$E2E_TMP/words.txt"
done | sort -n)
n=$(echo "$latencies" | grep -c . || true)
[ "$n" -ge 1 ] || fail "no word matched a bubble"
echo "latency, bubble to service (ms), $n bubbles: median $(echo "$latencies" | sed -n "$(((n + 1) / 2))p")," \
     "90th percentile $(echo "$latencies" | sed -n "$(((n * 9 + 9) / 10))p")," \
     "min $(echo "$latencies" | head -n1), max $(echo "$latencies" | tail -n1)"

# --- 2. idle CPU between bubbles
ticks_per_s=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$E2E_APP_PID/stat"; }
measure() {
  local t0 c0 t1 c1
  t0=$(date +%s%3N); c0=$(cpu_ticks)
  sleep "$span"
  t1=$(date +%s%3N); c1=$(cpu_ticks)
  awk -v c=$((c1 - c0)) -v hz="$ticks_per_s" -v ms=$((t1 - t0)) 'BEGIN { printf "%.2f", 100 * c / hz / (ms / 1000) }'
}
for speak in 1 0; do
  before=$(notifies | wc -l) said=$(words | wc -l)
  run_app Time1=20 Speak=$speak
  # Just after a bubble: the second one (with the option on, the second
  # whose word was said, so the service is surely up).
  if [ "$speak" = 1 ]; then
    wait_until 1200 eval '[ "$(words | wc -l)" -ge $((said + 2)) ]' || fail "no second word"
  else
    wait_until 500 eval '[ "$(notifies | wc -l)" -ge $((before + 3)) ]' || fail "no second bubble"
  fi
  sleep 1
  echo "idle CPU between bubbles, option $([ "$speak" = 1 ] && echo on || echo off): $(measure) % of a core over ${span} s"
  stop_app
done
