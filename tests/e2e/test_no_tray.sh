#!/usr/bin/env bash
# Without any tray host the icon cannot be added: the start-up stops at that
# step, the dialog still shows, no level is loaded, and "退出" still runs the
# shutdown; settings the start-up never read (Flag1, Flag2, CurWord) keep
# their stored values, and no progress file is written.
source "$(dirname "$0")/lib.sh" "$@"
start_session --tray none
make_program_dir
write_settings Time1=4 AutoRun=0 CurWord=2 Flag1=31 Flag2=6 --level 英语 Test.txt
printf '1\tcat\t/kæt/\t猫\tn.\n' | write_word_file "$E2E_APP/dat/Test.txt"
start_app
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not appear without a tray"
pass "dialog shown without a tray host"
# The boxes stay as the template has them: the part-2 boxes enabled.
exit_from_start "$win"
ini="$E2E_APP/dat/Velmarind.ini"
[ "$(ini_get "$ini" Setting CurWord)" = 2 ] || fail "CurWord was overwritten: $(cat "$ini")"
[ "$(ini_get "$ini" Setting Flag1)" = 31 ] || fail "Flag1 was overwritten: $(cat "$ini")"
[ "$(ini_get "$ini" Setting Flag2)" = 6 ] || fail "Flag2 was overwritten: $(cat "$ini")"
[ "$(ini_get "$ini" Setting Time1)" = 4 ] || fail "Time1"
[ ! -e "$E2E_APP/dat/WordK1.dat" ] || fail "a progress file was written"
[ ! -e "$E2E_XDG_CONFIG/autostart/Velmarind.desktop" ] || fail "autostart written with AutoRun=0"
pass "shutdown after a failed tray start-up"
