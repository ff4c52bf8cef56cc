#!/usr/bin/env bash
# With two parts and every part-2 box unticked, the part-2 bubble is empty:
# it takes the part-1 balloon away instead of leaving it up through part 2.
# Time1 6 s, Time2 2 s: the first period is Time1 twice, so part 1 comes at
# 6 s, the empty part 2 at 12 s and the next part 1 at 18 s; a balloon left
# up (shown for at least 10 s) would stay until then.
source "$(dirname "$0")/lib.sh" "$@"
start_x
start_wm
start_tray
make_program_dir
cat >"$E2E_APP/dat/Velmarind.ini" <<'INI'
[Setting]
AutoRun=0
Time1=6
Time2=2
MaxWord=30
Flag1=3
Flag2=0

[Word]
Count=1
WA1=英语测试
WB1=Test.txt
INI
printf '1\tcat\t/kæt/\t猫\tn.\n2\tdog\t/dɒɡ/\t狗\tn.\n' | write_word_file "$E2E_APP/dat/Test.txt"

balloon_up() {
  local id
  for id in $(app_windows); do
    read -r x y w h <<<"$(geometry "$id")"
    if [ "$h" -gt 30 ] && [ "$w" -gt 30 ] && [ $((y + h)) -gt 600 ] && [ "$w" -lt 600 ]; then return 0; fi
  done
  return 1
}

start_app
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not appear"
wait_until 100 icon_docked || fail "icon not docked"
xdotool windowactivate --sync "$win" key --clearmodifiers Return
started=$(date +%s%3N)
wait_until 100 no_window 'Tobrelunv1.3' || fail "dialog still visible after Start"
wait_balloon >/dev/null || { screenshot no-balloon; fail "no hint balloon"; }
pass "hint balloon up"

# Some moment before the next part 1 (18 s after Start) shows no balloon.
gone_at=""
while :; do
  elapsed=$(( $(date +%s%3N) - started ))
  [ "$elapsed" -gt 16500 ] && break
  if ! balloon_up; then gone_at=$elapsed; break; fi
  sleep 0.1
done
[ -n "$gone_at" ] || { screenshot balloon-kept; fail "the part-1 balloon stayed up through the empty part 2"; }
[ "$gone_at" -gt 7000 ] || fail "the balloon went ${gone_at} ms after Start, before the empty part 2"
pass "the empty part-2 bubble took the balloon away (${gone_at} ms after Start)"

# The next part 1 brings a balloon again.
wait_until 150 balloon_up || fail "no balloon for the next entry"
pass "the next entry shows"
