#!/usr/bin/env bash
# A really full file system under dat/ (a small tmpfs): a click on a balloon
# cannot be saved, the flag is kept and written by 退出 once there is room
# again; with the disk still full, 退出 says so in a message box before the
# program ends, and the files on disk are left as they were. Skipped (exit
# 77) where this machine does not let the test mount a file system.
source "$(dirname "$0")/lib.sh" "$@"
make_program_dir
E2E_DAT="$E2E_APP/dat"
if ! mount -t tmpfs -o size=64k,mode=0755 velmarind-e2e "$E2E_DAT" 2>/dev/null; then
  echo "SKIP: cannot mount a small tmpfs on dat/ here (needs the right to mount)"
  exit 77
fi
trap 'umount "$E2E_DAT" 2>/dev/null || true; e2e_cleanup' EXIT

write_settings Time1=1 Time2=1 MaxWord=30 AutoRun=0 Flag1=3 Flag2=12 CurWord=1 --level 日语测试 Test.txt
printf '1\t行く\tいく\t去\t14\n2\t見る\tみる\t看\t15\n3\t食べる\tたべる\t吃\t15\n' | write_word_file "$E2E_DAT/Test.txt"

fill_disk() { dd if=/dev/zero of="$E2E_DAT/filler" bs=1k 2>/dev/null || true; sync; }
no_temporary_files() { [ -z "$(find "$E2E_DAT" -name '*.tmp*' -print -quit)" ]; }

start_session

# ---- a click on a full disk: kept in memory, saved by 退出 later -----------
fill_disk
events="$E2E_TMP/dat-events.txt"
start_file_events "$E2E_DAT" "$events"
# The click's save is over once its temporary file is gone again (or a file
# was written in place).
save_over() { grep -Eq '^(DELETE|MOVED_FROM) WordK1\.dat\.tmp|^CLOSE_WRITE WordK1\.dat$' "$events"; }
start_app
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not appear"
xdotool windowactivate --sync "$win" key --clearmodifiers Return
wait_until 200 no_window 'Tobrelunv1.3' || fail "dialog still visible after Start"
# The hint balloon first; the click goes to an entry's balloon after it.
hint=$(wait_balloon) || { screenshot no-balloon; fail "no balloon"; }
click_balloon "$hint" || { screenshot no-balloon; fail "no balloon after the hint"; }
wait_until 300 save_over || fail "the click was neither saved nor refused: $(cat "$events")"
[ ! -s "$E2E_DAT/WordK1.dat" ] || fail "a progress file was written on a full disk"
no_temporary_files || fail "a temporary file was left on the full disk"
pass "the click could not be saved and left nothing behind"

# Room again; the dialog back (boss key twice), then 退出 saves the flag.
rm -f "$E2E_DAT/filler"
boss_key_round_trip
win=$(wait_window "Tobrelunv1.3") || fail "boss key did not bring the dialog back"
exit_from_start "$win"
wait_until 200 file_size_is "$E2E_DAT/WordK1.dat" 16 || fail "the kept flag was not saved at exit"
set_count=$(mastered_count "$E2E_DAT/WordK1.dat" 3)
[ "$set_count" = 1 ] || fail "expected one mastered flag, found $set_count"
pass "the flag kept in memory reached the disk at exit"

# ---- 退出 on a full disk: a message box before the end, files untouched ----
progress_before=$(od -An -tx1 "$E2E_DAT/WordK1.dat")
ini_before=$(cat "$E2E_DAT/Velmarind.ini")
fill_disk
start_app
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not appear (second run)"
# 退出 saves every level's progress again, which the full disk refuses.
press_after_tabs "$win" 12
box=$(wait_window "^velmarind$") || { screenshot no-box; fail "no message box about the failed save"; }
kill -0 "$E2E_APP_PID" 2>/dev/null || fail "the program ended before the message was read"
xdotool windowactivate --sync "$box" key --clearmodifiers Return
wait_gone "$E2E_APP_PID" || fail "program did not end after the message"
[ "$(od -An -tx1 "$E2E_DAT/WordK1.dat")" = "$progress_before" ] || fail "progress file changed"
[ "$(cat "$E2E_DAT/Velmarind.ini")" = "$ini_before" ] || fail "settings file changed on a full disk"
no_temporary_files || fail "a temporary file was left on the full disk"
pass "退出 on a full disk said so and left the files as they were"
