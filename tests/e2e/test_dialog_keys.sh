#!/usr/bin/env bash
# Enter presses the push button that has the focus ("退出" ends, "打字" opens
# the drill, "关于" opens the About box); in an edit or a check box it still
# runs Start. The About box closes on Enter and on Esc.
source "$(dirname "$0")/lib.sh" "$@"
start_session
make_program_dir
write_ini() { write_settings AutoRun=0 Time1=30 Flag1=3 Flag2=12 --level 英语测试 Test.txt; }
write_ini
printf '1\tcat\t/kæt/\t猫\tn.\n2\tdog\t/dɒɡ/\t狗\tn.\n' | write_word_file "$E2E_APP/dat/Test.txt"

# Moves the focus forward n times in tab order, then presses Enter.
#   enter_after_tabs <window> <n>
enter_after_tabs() { press_after_tabs "$1" "$2" Return; }

# 1. 关于 (11 Tabs from 开始): Enter opens the About box, Enter closes it;
#    Enter again opens it, Esc closes it; then Tab to 退出 and Enter ends.
start_app
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not appear"
enter_after_tabs "$win" 11
about=$(wait_window "关于 Velmarind") || { screenshot enter-about; fail "Enter on 关于 did not open the About box"; }
kill -0 "$E2E_APP_PID" || fail "Enter on 关于 ended the program"
[ -n "$(xdotool search --onlyvisible --name 'Tobrelunv1.3' 2>/dev/null)" ] || fail "Enter on 关于 sent the dialog to the tray"
pass "Enter on the focused 关于 opened the About box"
xdotool windowactivate --sync "$about" key --clearmodifiers Return
wait_until 200 no_window '关于 Velmarind' || fail "Enter did not close the About box"
pass "Enter closed the About box"
enter_after_tabs "$win" 0
about=$(wait_window "关于 Velmarind") || fail "the focus left 关于 after the About box"
xdotool windowactivate --sync "$about" key --clearmodifiers Escape
wait_until 200 no_window '关于 Velmarind' || fail "Esc did not close the About box"
pass "Esc closed the About box"
enter_after_tabs "$win" 1
wait_gone "$E2E_APP_PID" || { screenshot enter-exit; fail "Enter on the focused 退出 did not end the program"; }
pass "Enter on the focused 退出 ended the program"

# 2. 打字 (16 Tabs from 开始): Enter opens the drill.
start_app
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not appear"
enter_after_tabs "$win" 16
type=$(wait_window "打字泡泡") || { screenshot enter-typing; fail "Enter on 打字 did not open the drill"; }
pass "Enter on the focused 打字 opened the drill"
xdotool windowactivate --sync "$type" key --clearmodifiers Escape
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not come back after the drill"
kill -TERM "$E2E_APP_PID"
wait_gone "$E2E_APP_PID" || fail "program did not end on SIGTERM"

# 3. Enter in an edit (1 Tab) and in a check box runs Start.
write_ini
start_app
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not appear"
enter_after_tabs "$win" 1
wait_until 200 no_window 'Tobrelunv1.3' || fail "Enter in the edit did not start the review"
pass "Enter in an edit runs Start"
boss_key_round_trip
win=$(wait_window "Tobrelunv1.3") || fail "boss key did not bring the dialog back"
# The focus is back in the edit; one Tab further is the check box 1001.
enter_after_tabs "$win" 1
wait_until 200 no_window 'Tobrelunv1.3' || fail "Enter on a check box did not start the review"
pass "Enter on a check box runs Start"
kill -0 "$E2E_APP_PID" || fail "program ended"
