#!/usr/bin/env bash
# Start-up: the time from the exec to the first map of the top-level
# dialog, for the program and for a bare Qt dialog of the same size with a
# tray icon (bare_dialog, benchmarks/qt), in alternated pairs on one private
# desktop (Xvfb, openbox, trayer, a session bus with dunst; with --road dbus
# also a StatusNotifierWatcher with a host). The program runs on a program
# folder of its own with the bundled word lists, not run at log-on. Prints
# each pair, the medians and the ratio program/bare. With --reviews the
# program folder's review store holds 20,000 cards of the first level and
# 100,000 log rows. With --wrap, each run goes through that command line
# (a word list: a profiler, LD_DEBUG), e.g. one pair under callgrind that
# dumps its counts at each window's map request:
#   --wrap "valgrind --tool=callgrind --dump-before=xcb_map_window --callgrind-out-file=/tmp/cg.%p" -n 1
#   bash benchmarks/startup.sh [-n pairs] [--road x11|dbus] [--reviews] [--shown] [--wrap command] <velmarind> <bare_dialog>
set -euo pipefail
source "$(dirname "$0")/../tests/e2e/own_namespaces.sh" "$0" "$@"
pairs=15 road=x11 reviews=0 wrap=() shown=()
while [ $# -gt 2 ]; do
  case "$1" in
    -n) pairs=$2; shift 2 ;;
    --road) road=$2; shift 2 ;;
    --reviews) reviews=1; shift ;;
    --shown) shown=(--shown "$(cd "$(dirname "$0")/../resources" && pwd)"); shift ;;
    --wrap) read -r -a wrap <<<"$2"; shift 2 ;;
    *) break ;;
  esac
done
[ $# -eq 2 ] || { echo "usage: $0 [-n pairs] [--road x11|dbus] [--reviews] [--shown] [--wrap command] <velmarind> <bare_dialog>" >&2; exit 2; }
exe="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
bare="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../tests/e2e/lib.sh" "$exe" "$(dirname "$exe")"
case "$road" in
  x11) start_session --dbus notifications ;;
  dbus) start_session --dbus tray ;;
  *) fail "--road takes x11 or dbus, not $road" ;;
esac
make_program_dir "$E2E_PROGRAM_DIR/dat"
sed -i 's/^AutoRun=.*/AutoRun=0/' "$E2E_APP/dat/Velmarind.ini"
grep -q '^AutoRun=0' "$E2E_APP/dat/Velmarind.ini" || sed -i 's/^\[Setting\]/&\nAutoRun=0/' "$E2E_APP/dat/Velmarind.ini"

# first_map <title> <command...>: ms from the exec to the dialog's first map.
first_map() { /usr/bin/python3 "$here/first_map.py" "$@"; }
program() {
  XDG_CONFIG_DIRS="$E2E_XDG_CONFIG" XDG_CONFIG_HOME="$E2E_TMP/config-home" XDG_DATA_HOME="$E2E_TMP/data-home" \
    first_map "Tobrelunv1.3" ${wrap[@]+"${wrap[@]}"} "$E2E_APP/velmarind"
}
# The bare dialog takes the program's dialog's size, read from a first run.
size=$(XDG_CONFIG_DIRS="$E2E_XDG_CONFIG" "$E2E_APP/velmarind" >/dev/null 2>&1 & pid=$!
  win=$(wait_window "Tobrelunv1.3") && xwininfo -id "$win" | awk '/^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print w, h}'
  kill "$pid"; wait "$pid" 2>/dev/null || true)
[ -n "$size" ] || fail "the program's dialog did not show"
if [ "$reviews" = 1 ]; then
  # The first run made the store; its tables get a year of a heavy learner.
  level=$(sed -n 's/^WB1=//p' "$E2E_APP/dat/Velmarind.ini" | tr -d '\r')
  sqlite3 "$E2E_APP/dat/Velmarind.reviews.sqlite" "
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
    INSERT INTO review_log (time, day, level, entry, kind, rating, elapsed_days, scheduled_days, source)
      SELECT 1735000000 + i * 300, 20000 + i / 300, '$level', 1 + i % 20000, 1, 3, 3, 7, 0 FROM n;
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)
    INSERT INTO cards SELECT '$level', i, 10.0, 5.0, 2, 20450 + i % 40, 20440, 10, 5, 0 FROM n;" \
    || fail "could not fill the review store"
  echo "review store: $(sqlite3 "$E2E_APP/dat/Velmarind.reviews.sqlite" 'SELECT count(*) FROM cards') cards, $(sqlite3 "$E2E_APP/dat/Velmarind.reviews.sqlite" 'SELECT count(*) FROM review_log') log rows"
fi
bare() { first_map bare_dialog ${wrap[@]+"${wrap[@]}"} "$bare" ${shown[@]+"${shown[@]}"} $size; }
# One pair of each to warm the caches, not counted.
program >/dev/null && bare >/dev/null

floor=plain; [ ${#shown[@]} -eq 0 ] || floor="with the first frame's content"
echo "road: $road, bare dialog: $floor, dialog ${size/ /x}, load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "pair program_ms bare_ms ratio"
: >"$E2E_TMP/times"
for i in $(seq 1 "$pairs"); do
  # Alternated: which of the two goes first changes with each pair.
  if [ $((i % 2)) = 1 ]; then p=$(program); b=$(bare); else b=$(bare); p=$(program); fi
  echo "$p $b" >>"$E2E_TMP/times"
  awk -v i="$i" -v p="$p" -v b="$b" 'BEGIN { printf "%4d %11.1f %7.1f %5.2f\n", i, p, b, p / b }'
done
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
pm=$(cut -d' ' -f1 "$E2E_TMP/times" | median)
bm=$(cut -d' ' -f2 "$E2E_TMP/times" | median)
rm_=$(awk '{ print $1 / $2 }' "$E2E_TMP/times" | median)
awk -v p="$pm" -v b="$bm" -v r="$rm_" 'BEGIN { printf "median: program %.1f ms, bare %.1f ms, ratio of the medians %.3f, median of the pair ratios %.3f\n", p, b, p / b, r }'
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
