#!/usr/bin/env bash
# Speaking the words through a real speech-dispatcher (its espeak-ng module,
# sound into a PulseAudio null sink): with "朗读单词" on, the reading of a
# Japanese entry reaches the service with the Japanese language when its
# bubble shows it; with the option off the program never talks to the
# service. Ticking the option in the dialog's context menu stores Speak=1 and
# changes nothing else in the settings file. The service's own protocol log
# shows what it received.
# Under the sanitizers the speech client never reached the service within
# minutes (seen in the ASan run): this test runs in the plain build only.
[ -n "${ASAN_OPTIONS:-}" ] && { echo "skipped under the sanitizers"; exit 77; }
source "$(dirname "$0")/lib.sh" "$@"
start_speech_service
pass "speech-dispatcher with espeak-ng runs"

start_session
level() {
  write_settings Time1=1 Time2=1 MaxWord=30 AutoRun=0 Flag1=3 Flag2=12 "$@" --level 日语测试 Test.txt
  printf '1\t行く\tいく\t去\t14\n2\t見る\tみる\t看\t15\n' | write_word_file "$E2E_APP/dat/Test.txt"
}
sent() { speech_sent | cut -d' ' -f2-; }
spoken() { sent | grep -xE '(いく|みる|行く|見る)' || true; }
clients() { sent | grep -c 'CLIENT_NAME' || true; }

# --- The option off (the default): a bubble, and nothing reaches the service.
make_program_dir
level
start_app
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not appear"
xdotool windowactivate --sync "$win" key --clearmodifiers Return
hint=$(wait_balloon) || fail "no hint balloon"
b1=$(wait_balloon "$hint") || fail "no bubble after the hint"
wait_balloon "$b1" >/dev/null || fail "no second bubble"
[ "$(clients)" = 0 ] || fail "the program talked to the speech service with the option off: $(sent)"
pass "option off: nothing sent"

# Ticking the option in the context menu stores Speak=1, and only that.
ini="$E2E_APP/dat/Velmarind.ini"
cp "$ini" "$E2E_TMP/before.ini"
click_icon 1
win=$(wait_window "Tobrelunv1.3") || fail "the dialog did not come back"
xdotool windowactivate --sync "$win"
windows=$(app_windows | wc -l)
read -r x y w h <<<"$(geometry "$win")"
xdotool mousemove $((x + 30)) $((y + h - 30)) sleep 0.1 click 3
wait_until 100 eval '[ "$(app_windows | wc -l)" -gt "$windows" ]' || { screenshot no-menu; fail "no context menu"; }
xdotool key --clearmodifiers Down Down Return
wait_until 100 eval '[ "$(ini_get "$ini" Setting Speak)" = 1 ]' || fail "Speak=1 not stored: $(cat "$ini")"
diff <(grep -v '^Speak=' "$ini") "$E2E_TMP/before.ini" >/dev/null || fail "more than Speak changed: $(diff "$E2E_TMP/before.ini" "$ini")"
pass "the menu item stored Speak=1 alone"
kill -TERM "$E2E_APP_PID"
wait_gone "$E2E_APP_PID" || fail "the program did not end"

# --- The option on: the reading reaches the service in Japanese.
make_program_dir
level Speak=1
start_app
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not appear"
# The service answers the program's speech thread in its own time (it lists
# its voices first); the bubbles start meanwhile, and their words wait.
xdotool windowactivate --sync "$win" key --clearmodifiers Return
wait_until 4800 eval '[ -n "$(spoken)" ]' || { screenshot no-speech; fail "no word reached the service"; }
said=$(spoken | head -n1)
case "$said" in いく|みる) ;; *) fail "said '$said', not a reading" ;; esac
# The language set before that text is Japanese (Qt names it ja-Jpan-JP).
lang=$(sent | grep 'SET SELF LANGUAGE' | tail -n1 | sed 's/.*LANGUAGE //')
case "$lang" in ja*) ;; *) fail "language '$lang', not Japanese" ;; esac
spoken | grep -qxE '(行く|見る)' && fail "the kanji of part 1 was said"
pass "the reading '$said' reached the service in '$lang'"
kill -TERM "$E2E_APP_PID"
wait_gone "$E2E_APP_PID" || fail "the program did not end"

# --- An English level: the word is said with the British voice, not with
# the first English voice the service lists.
make_program_dir
write_settings Time1=1 Time2=1 MaxWord=30 AutoRun=0 Flag1=3 Flag2=12 Speak=1 --level 英语测试 Test.txt
printf '1\tcat\tkæt\t猫\t1\n2\tdog\tdɒɡ\t狗\t1\n' | write_word_file "$E2E_APP/dat/Test.txt"
start_app
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not appear"
xdotool windowactivate --sync "$win" key --clearmodifiers Return
wait_until 4800 eval 'sent | grep -qxE "(cat|dog)"' || { screenshot no-english; fail "no English word reached the service"; }
voice=$(sent | grep 'SET SELF SYNTHESIS_VOICE' | tail -n1 | sed 's/.*SYNTHESIS_VOICE //')
lang=$(sent | grep 'SET SELF LANGUAGE' | tail -n1 | sed 's/.*LANGUAGE //')
case "$lang" in en*GB*|en*gb*) ;; *) fail "language '$lang', not British English (voice '$voice')" ;; esac
case "$voice" in *Caribbean*|*America*) fail "the voice '$voice' is not the British one" ;; esac
pass "the English word reached the service with voice '$voice' in '$lang'"
