#!/usr/bin/env bash
# Log-out, Ctrl+C and a closed terminal (SIGTERM, SIGINT, SIGHUP) store what
# "退出" stores before the program ends, without asking anything: the numbers
# typed into the edits, the display boxes and the level.
source "$(dirname "$0")/lib.sh" "$@"
start_session
make_program_dir
printf '1\tcat\t/kæt/\t猫\tn.\n2\tdog\t/dɒɡ/\t狗\tn.\n' | write_word_file "$E2E_APP/dat/Test.txt"
ini="$E2E_APP/dat/Velmarind.ini"

# signal, Time1 typed, then Start (in the tray when the signal comes) or not
for case in "TERM 17 shown" "INT 13 tray" "HUP 21 shown"; do
  read -r sig time1 where <<<"$case"
  write_settings AutoRun=0 Time1=5 Flag1=3 Flag2=0 CurWord=1 --level 英语测试 Test.txt
  start_app
  win=$(wait_window "Tobrelunv1.3") || fail "$sig: main dialog did not appear"
  # 开始 → 1000 (type the number) → 1001 (untick the word box).
  focus_window "$win"
  xdotool key --clearmodifiers --delay 60 Tab ctrl+a
  xdotool type --delay 60 "$time1"
  xdotool key --clearmodifiers --delay 60 Tab space
  if [ "$where" = tray ]; then
    # Gone into the tray: the dialog has taken every key before Return.
    xdotool key --clearmodifiers Return
    wait_until 200 no_window 'Tobrelunv1.3' || fail "$sig: dialog did not go to the tray"
  else
    # Nothing outside the program shows that the dialog has taken the keys
    # typed last (the edit's text, the box's tick): the signal comes a
    # second later, as a log-out a moment after the typing.
    sleep 1
  fi
  kill -"$sig" "$E2E_APP_PID"
  wait_gone "$E2E_APP_PID" || fail "$sig: the program did not end"
  wait "$E2E_APP_PID" 2>/dev/null || true
  for kv in Time1=$time1 Flag1=1 CurWord=1 Time2=5 MaxWord=30; do
    [ "$(ini_get "$ini" Setting "${kv%%=*}")" = "${kv#*=}" ] || fail "$sig ($where): $kv not stored: $(cat "$ini")"
  done
  pass "SIG$sig with the dialog $where stored the settings"
done
