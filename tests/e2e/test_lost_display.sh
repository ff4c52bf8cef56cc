#!/usr/bin/env bash
# A log-out that ends the X server before (or instead of) signalling the
# program: the program dies with its display ("The X11 connection broke")
# and runs no shutdown at all. What the user changed is in the settings file
# all the same, stored soon after each change: the three numbers, the
# display boxes and the level.
source "$(dirname "$0")/lib.sh" "$@"
start_session
make_program_dir
printf '1\tcat\t/kæt/\t猫\tn.\n2\tdog\t/dɒɡ/\t狗\tn.\n' | write_word_file "$E2E_APP/dat/A.txt"
printf '1\tsun\t/sʌn/\t太阳\tn.\n2\tsea\t/siː/\t海\tn.\n' | write_word_file "$E2E_APP/dat/B.txt"
write_settings AutoRun=0 Time1=5 Time2=5 MaxWord=30 Flag1=3 Flag2=0 CurWord=1 \
  --level 英语一 A.txt --level 英语二 B.txt
ini="$E2E_APP/dat/Velmarind.ini"

start_app
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not appear"
wait_until 200 icon_docked || fail "no icon"
focus_window "$win"
# Tab order from 开始: 1000 | 1001 1003 1004 1002 1011 1006 1008 1009 |
# 1007 关于 退出 1015 | 1014 | 重背 打字 1019.
keys() { xdotool key --clearmodifiers --delay 60 "$@"; }
keys Tab ctrl+a; xdotool type --delay 60 17           # Time1
keys Tab space                                        # 1001 off
keys Tab Tab Tab Tab Tab Tab Tab space                # 1009 on
keys Tab Tab Tab Tab Down                             # the second level
keys Tab ctrl+a; xdotool type --delay 60 9            # Time2
keys Tab Tab Tab ctrl+a; xdotool type --delay 60 40   # MaxWord
expected="Time1=17 Time2=9 MaxWord=40 Flag1=1 Flag2=16 CurWord=2"
all_stored() {
  local kv
  for kv in $expected; do [ "$(ini_get "$ini" Setting "${kv%%=*}")" = "${kv#*=}" ] || return 1; done
}
wait_until 100 all_stored || fail "the changes were not stored: $(cat "$ini")"
pass "the changes were stored without 退出"

# The display goes away: the program ends with it, by itself.
xvfb=$(tr -d ' \n' <"/tmp/.X${DISPLAY#:}-lock")
kill -TERM "$xvfb"
wait_gone "$E2E_APP_PID" || fail "the program outlived its display"
wait "$E2E_APP_PID" 2>/dev/null || true
all_stored || fail "settings lost with the display: $(cat "$ini")"
# Nothing half-written is left: only the word files, the settings, the
# folder's version note and the review database (whose journal SQLite
# replays at the next opening).
[ -z "$(ls "$E2E_APP/dat" | grep -v -e '^A.txt$' -e '^B.txt$' -e '^Velmarind.ini$' -e '^Velmarind.version$' \
  -e '^Velmarind.reviews.sqlite\(-wal\|-shm\)\?$')" ] \
  || fail "files left in dat: $(ls "$E2E_APP/dat")"
pass "the settings outlived the display"
