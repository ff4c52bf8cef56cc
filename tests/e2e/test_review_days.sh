#!/usr/bin/env bash
# Reviews over a week, the days moved by Debian's faketime (the program's
# wall clock only; its timers run on the real monotonic clock): an entry
# mastered on day 0 is not shown on day 1 and comes back as a review on day
# 3; the repeat (Again) brings it back in the same batch, a Good there moves
# it out by the interval ts-fsrs gives (3 days: Again leaves a stability of
# 0.637, and Good stays a day past Hard); with Review=0 nothing comes back.
# The interval fuzz stays on, as the program has it.
source "$(dirname "$0")/lib.sh" "$@"
faketime_lib=$(ls /usr/lib/*/faketime/libfaketimeMT.so.1 2>/dev/null | head -n1)
[ -n "$faketime_lib" ] || { echo "SKIP: libfaketime is not installed"; exit 77; }
start_session --tray-at top left --dbus tray
make_program_dir
# One part per bubble, the word and the note, every 3 seconds: time enough
# to answer the bubble on screen before the next.
write_settings Time1=3 Time2=3 MaxWord=30 AutoRun=0 Flag1=6 Flag2=0 Review=1 --level 英语测试 Test.txt
for n in 1 2; do printf '%d\tw%02d\t\tnote %d\tn.\n' "$n" "$n" "$n"; done | write_word_file "$E2E_APP/dat/Test.txt"
db="$E2E_APP/dat/Velmarind.reviews.sqlite"
progress="$E2E_APP/dat/WordK1.dat"
day0=20458  # 2026-01-05

# Runs the program on day 0 + $1 at noon (UTC) and presses Start.
run_on_day() {
  # (A build with AddressSanitizer wants its runtime first among the
  # libraries; the preloaded faketime comes before it, which is harmless.)
  E2E_APP_ENV=(TZ=UTC LD_PRELOAD="$faketime_lib" FAKETIME="@$(date -u -d "@$(((day0 + $1) * 86400 + 43200))" '+%Y-%m-%d %H:%M:%S')"
               FAKETIME_DONT_FAKE_MONOTONIC=1 ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0")
  start_app
  win=$(wait_window "Tobrelunv1.3") || fail "day $1: main dialog did not appear"
  wait_until 200 sni_registered || fail "day $1: the icon did not register"
  xdotool windowactivate --sync "$win" key --clearmodifiers Return
  wait_until 200 no_window 'Tobrelunv1.3' || fail "day $1: dialog still visible after Start"
}
stop_app() {
  kill -TERM "$E2E_APP_PID"
  wait_gone "$E2E_APP_PID" || fail "program did not end on SIGTERM"
}
# The bodies of the bubbles from the k-th Notify on, one a line (line feeds as |).
bodies_from() { jq -r -s --argjson k "$1" '[.[] | select(.call == "Notify") | .body][$k:][] | gsub("\n"; "|")' "$E2E_NOTES"; }
# Waits for a bubble from the k-th on whose body begins with the text.
bubble_from() { bodies_from "$1" | grep -q "^$2"; }
wait_bubble() { wait_until 200 bubble_from "$@"; }  # wait_bubble <k> <start of the body>
card() { sqlite3 "$db" "SELECT due, reps, lapses, scheduled_days FROM cards WHERE level = 'Test.txt' AND entry = $1"; }
log_rows() { sqlite3 "$db" "SELECT day - $day0, kind, rating, source FROM review_log WHERE entry = $1 ORDER BY id" | tr '\n' ' '; }
log_is() { [ "$(log_rows "$1")" = "$2" ]; }  # log_is <entry> <rows>

# Day 0: the first bubble's entry mastered by its action.
run_on_day 0
wait_until 100 notify_calls_at_least 2 || fail "day 0: no bubble after the hint"
dunstctl action 0
wait_until 100 test -s "$progress" || fail "day 0: the action mastered nothing"
mapfile -t flagged < <(mastered_slots "$progress" 2)
[ "${#flagged[@]}" = 1 ] || fail "day 0: expected one mastered entry, found ${flagged[*]:-none}"
n=${flagged[0]}
word=$(printf 'w%02d' "$n")
other=$(printf 'w%02d' $((3 - n)))
[ "$(card "$n")" = "$((day0 + 3))|1|0|3" ] || fail "day 0: card of $word: $(card "$n")"
[ "$(log_rows "$n")" = "0|0|3|0 " ] || fail "day 0: log of $word: $(log_rows "$n")"
stop_app
pass "day 0: $word mastered, first review Good, due on day 3"

# Day 1: only the other entry shows.
from=$(notify_calls)
run_on_day 1
wait_until 200 notify_calls_at_least $((from + 4)) || fail "day 1: too few bubbles"
bodies_from "$from" | grep -q "$word" && fail "day 1: $word came back: $(bodies_from "$from" | tr '\n' ' ')"
stop_app
pass "day 1: $word not shown"

# Day 3: it comes back as a review; the repeat answers Again and it shows
# again in the same batch; the action there answers Good.
from=$(notify_calls)
run_on_day 3
wait_bubble "$from" "【复习】|$word" || fail "day 3: $word did not come back as a review: $(bodies_from "$from" | tr '\n' ' ')"
sni_call ContextMenu
wait_until 100 log_is "$n" "0|0|3|0 3|1|1|0 " || fail "day 3: the repeat did not answer Again: $(log_rows "$n")"
[ "$(progress_slot "$progress" "$n")" = 1 ] || fail "day 3: $word lost its mastered flag"
from=$(notify_calls)
wait_bubble "$((from - 1))" "【复习】|$word" || fail "day 3: $word did not show again after Again"
dunstctl action 0
wait_until 100 log_is "$n" "0|0|3|0 3|1|1|0 3|1|3|0 " || fail "day 3: the action did not answer Good: $(log_rows "$n")"
[ "$(card "$n")" = "$((day0 + 6))|3|1|3" ] || fail "day 3: card of $word after Good: $(card "$n")"
from=$(notify_calls)
wait_until 200 notify_calls_at_least $((from + 3)) || fail "day 3: too few bubbles after Good"
bodies_from "$((from + 1))" | grep -q "$word" && fail "day 3: $word stayed in the batch: $(bodies_from "$from" | tr '\n' ' ')"
stop_app
pass "day 3: $word reviewed, Again then Good, next due on day 6"
# The review's bubbles carried the two answers; the others the click alone.
jq -s -e --arg w "$word" --arg o "$other" '
  [.[] | select(.call == "Notify")] as $n
  | ([$n[] | select(.body | startswith("【复习】\n" + $w))] | length > 0
     and all(.actions == ["default", "已掌握", "remembered", "记得", "forgot", "忘了"]))
  and ([$n[] | select(.body | startswith($o))] | length > 0 and all(.actions == ["default", "已掌握"]))' \
  "$E2E_NOTES" >/dev/null || fail "the bubbles' actions: $(jq -c -s '[.[] | select(.call == "Notify") | [.body, .actions]]' "$E2E_NOTES")"
pass "review bubbles offered 记得 and 忘了"

# Day 30, Review=0: nothing comes back, however overdue.
sed -i 's/^Review=1/Review=0/' "$E2E_APP/dat/Velmarind.ini"
from=$(notify_calls)
run_on_day 30
wait_until 200 notify_calls_at_least $((from + 4)) || fail "day 30: too few bubbles"
bodies_from "$from" | grep -q -e "$word" -e "复习" && fail "day 30: a review came back with Review=0: $(bodies_from "$from" | tr '\n' ' ')"
stop_app
pass "day 30 with Review=0: $word not shown"
