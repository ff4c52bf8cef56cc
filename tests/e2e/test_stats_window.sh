#!/usr/bin/env bash
# The statistics window as a user reaches it: an entry mastered by a click
# on its balloon, the dialog brought back, 学习统计 chosen from the dialog's
# context menu; the mastered list's 导出, through the keyboard and the file
# dialog, writes the entry that was clicked; Esc closes the window.
source "$(dirname "$0")/lib.sh" "$@"
start_session
make_program_dir
write_settings Time1=1 Time2=1 MaxWord=30 AutoRun=0 Flag1=3 Flag2=12 Review=1 --level 日语测试 Test.txt
printf '1\t行く\tいく\t去\t14\n2\t見る\tみる\t看\t15\n3\t食べる\tたべる\t吃\t15\n' | write_word_file "$E2E_APP/dat/Test.txt"
start_app
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not appear"
xdotool windowactivate --sync "$win" key --clearmodifiers Return
wait_until 200 no_window 'Tobrelunv1.3' || fail "dialog still visible after Start"
hint=$(wait_balloon) || { screenshot no-balloon; fail "no hint balloon"; }
wait_balloon "$hint" >/dev/null || { screenshot no-balloon; fail "no balloon after the hint"; }
click_balloon "$hint" || fail "the balloon went away"
wait_until 100 file_size_is "$E2E_APP/dat/WordK1.dat" 16 || fail "no progress file after the click"
number=$(mastered_slots "$E2E_APP/dat/WordK1.dat" 3)
[ "$(echo "$number" | wc -l)" = 1 ] || fail "expected one mastered entry, found: $number"
word=$(printf '行く\n見る\n食べる\n' | sed -n "${number}p")
pass "entry $number ($word) mastered by a click"

boss_key_round_trip || fail "the boss key did not bring the dialog back"
win=$(wait_window "Tobrelunv1.3") || fail "dialog did not come back"
focus_window "$win"
# The context menu: 学习统计 is its last item.
xdotool mousemove --window "$win" 60 60 click 3
sleep 0.5
xdotool key --clearmodifiers Up Return
stats=$(wait_window "学习统计") || { screenshot no-stats; fail "学习统计 did not open"; }
screenshot stats
pass "学习统计 opened from the context menu"

# The mastered list: Ctrl+Tab to its page (the search box has the focus),
# then Tab past the list and 取消掌握 to 导出.
focus_window "$stats"
xdotool key --clearmodifiers ctrl+Tab
sleep 0.3
xdotool key --clearmodifiers Tab Tab Tab space
files=$(wait_window "导出") || { screenshot no-export; fail "导出 did not ask for a file"; }
csv="$E2E_TMP/mastered.csv"
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "$csv"
xdotool key --clearmodifiers Return
wait_until 100 test -s "$csv" || { screenshot no-csv; fail "no file exported"; }
printf '\xef\xbb\xbf' | cmp -s -n 3 - "$csv" || fail "the export has no byte-order mark"
[ "$(wc -l <"$csv")" = 2 ] || fail "expected the header and one entry: $(cat "$csv")"
row=$(sed -n 2p "$csv" | tr -d '\r')
case "$row" in
  "日语测试,$number,$word,"*) ;;
  *) fail "the exported row is not the mastered entry: $row" ;;
esac
grep -q $'\r$' "$csv" || fail "the export's lines do not end in CRLF"
pass "导出 wrote the mastered entry: $row"

focus_window "$stats"
xdotool key --clearmodifiers Escape
wait_until 100 no_window "学习统计" || fail "Esc did not close the window"
pass "Esc closed the window"
