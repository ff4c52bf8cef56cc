#!/usr/bin/env bash
# With two parts and every part-2 box unticked, the part-2 bubble is empty:
# it takes the part-1 balloon away instead of leaving it up through part 2.
# Time1 6 s, Time2 2 s: the first period is Time1 twice, so part 1 comes at
# 6 s, the empty part 2 at 12 s and the next part 1 at 18 s; a balloon left
# up (shown for at least 10 s) would stay until then.
source "$(dirname "$0")/lib.sh" "$@"
start_session
make_program_dir
write_settings AutoRun=0 Time1=6 Time2=2 MaxWord=30 Flag1=3 Flag2=0 --level 英语测试 Test.txt
printf '1\tcat\t/kæt/\t猫\tn.\n2\tdog\t/dɒɡ/\t狗\tn.\n' | write_word_file "$E2E_APP/dat/Test.txt"

start_app
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not appear"
wait_until 100 icon_docked || fail "icon not docked"
xdotool windowactivate --sync "$win" key --clearmodifiers Return
started=$(date +%s%3N)
wait_until 100 no_window 'Tobrelunv1.3' || fail "dialog still visible after Start"
hint=$(wait_balloon) || { screenshot no-balloon; fail "no hint balloon"; }
pass "hint balloon up"
# Part 1 replaces the hint at 6 s (another window: for a moment neither is
# up), so the look for a moment without a balloon starts once it shows.
wait_balloon "$hint" >/dev/null || { screenshot no-part-1; fail "no part-1 balloon after the hint"; }

# Some moment before the next part 1 (18 s after Start) shows no balloon.
gone_at=""
while :; do
  elapsed=$(( $(date +%s%3N) - started ))
  [ "$elapsed" -gt 16500 ] && break
  if ! balloon_shown >/dev/null; then gone_at=$elapsed; break; fi
  sleep 0.1
done
[ -n "$gone_at" ] || { screenshot balloon-kept; fail "the part-1 balloon stayed up through the empty part 2"; }
[ "$gone_at" -gt 7000 ] || fail "the balloon went ${gone_at} ms after Start, before the empty part 2"
pass "the empty part-2 bubble took the balloon away (${gone_at} ms after Start)"

# The next part 1 brings a balloon again.
wait_balloon >/dev/null || fail "no balloon for the next entry"
pass "the next entry shows"
