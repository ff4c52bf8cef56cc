#!/usr/bin/env bash
# With a real tray host: the icon docks, Enter starts the review, a balloon
# comes after Time1, a click on it masters the entry at once (its flag is in
# the progress file), the boss key hides everything and brings the dialog
# back, and "退出" stores the seven settings. Run at log-on writes its entry.
source "$(dirname "$0")/lib.sh" "$@"
start_session
make_program_dir
write_settings Time1=1 Time2=1 MaxWord=30 Flag1=3 Flag2=12 --level 日语测试 Test.txt
printf '1\t行く\tいく\t去\t14\n2\t見る\tみる\t看\t15\n3\t食べる\tたべる\t吃\t15\n' | write_word_file "$E2E_APP/dat/Test.txt"
start_app
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not appear"
# The icon is docked in the tray host.
icon_docked || fail "the icon is not docked in the tray host"
pass "icon docked"
# Run at log-on: AutoRun defaults to 1, so the entry is written at start.
grep -q "^Exec=\"$E2E_APP/velmarind\"$" "$E2E_XDG_CONFIG/autostart/Velmarind.desktop" \
  || fail "autostart entry missing or wrong"
pass "autostart entry written"

xdotool windowactivate --sync "$win" key --clearmodifiers Return
wait_until 200 no_window 'Tobrelunv1.3' || fail "dialog still visible after Start"
pass "dialog went to the tray"
# The hint balloon first, then the first entry (part 1) a second later; a
# click on the hint masters nothing, so the click waits for a later balloon.
hint=$(wait_balloon) || { screenshot no-balloon; fail "no hint balloon"; }
wait_balloon "$hint" >/dev/null || { screenshot no-balloon; fail "no balloon after the hint"; }
screenshot balloon
click_balloon "$hint" || fail "the balloon went away"
wait_until 100 file_size_is "$E2E_APP/dat/WordK1.dat" 16 || { screenshot no-progress; fail "no progress file after the click"; }
set_count=$(mastered_count "$E2E_APP/dat/WordK1.dat" 3)
[ "$set_count" = 1 ] || fail "expected one mastered flag, found $set_count"
[ "$(stat -c %s "$E2E_APP/dat/WordK1.dat")" = 16 ] || fail "progress file size"
pass "balloon click mastered an entry"

# Boss key: everything of the program vanishes, then the dialog comes back.
xdotool key --clearmodifiers shift+grave
wait_until 200 eval '! icon_docked' || fail "icon still docked after the boss key"
[ -z "$(xdotool search --onlyvisible --name 'Tobrelunv1.3' 2>/dev/null)" ] || fail "dialog visible while hidden"
pass "boss key hid the icon"
xdotool key --clearmodifiers shift+grave
win=$(wait_window "Tobrelunv1.3") || fail "boss key did not bring the dialog back"
pass "boss key restored the dialog"

# Exit through the keyboard: Tab from 开始 to 退出.
exit_from_start "$win"
ini="$E2E_APP/dat/Velmarind.ini"
for kv in Time1=1 Time2=1 MaxWord=30 AutoRun=1 CurWord=1 Flag1=3 Flag2=12; do
  [ "$(ini_get "$ini" Setting "${kv%%=*}")" = "${kv#*=}" ] || fail "setting $kv not stored: $(cat "$ini")"
done
pass "seven settings stored"
