#!/usr/bin/env bash
# Own lists through the real window: "导入词表..." from the dialog's context
# menu, a file typed into the file dialog, a name typed, 添加级别. Excel's
# Unicode text (UTF-16LE with a header) and then an Anki package each become
# a level that is listed and chosen at once, without a restart; the review
# started right after shows its entries in the bubbles (desktop
# notifications, logged), and the settings list both levels.
source "$(dirname "$0")/lib.sh" "$@"
start_session --tray-at top left --dbus tray
make_program_dir
write_settings Time1=1 Time2=1 MaxWord=30 AutoRun=0 Flag1=3 Flag2=12 --level 日语测试 Test.txt
printf '1\t行く\tいく\t去\t14\n' | write_word_file "$E2E_APP/dat/Test.txt"
printf 'word\treading\tmeaning\r\nzebra\tzebra-r\t斑马\r\nwalrus\twalrus-r\t海象\r\n' \
  | { printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE; } >"$E2E_TMP/animals.txt"
python3 "$E2E_DIR/../import/make_decks.py" "$E2E_TMP/decks" || fail "cannot make the test decks"
ini="$E2E_APP/dat/Velmarind.ini"

start_app
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not appear"
wait_until 200 sni_registered || fail "the icon did not register with the StatusNotifierWatcher"

# Imports a file through the window: import_through_window <file> <level name>
import_through_window() {
  local x y w h imp fd
  xdotool windowactivate --sync "$win"
  read -r x y w h <<<"$(geometry "$win")"
  # A right click on the dialog's background (left of the status line).
  xdotool mousemove $((x + 4 * w / 237)) $((y + 180 * h / 217)) sleep 0.2 click 3
  sleep 0.5
  xdotool key --clearmodifiers i
  imp=$(wait_window "^导入词表$") || { screenshot no-import-window; fail "the import window did not open"; }
  xdotool windowactivate --sync "$imp" key --clearmodifiers alt+b
  fd=$(wait_window "选择词表文件") || { screenshot no-file-dialog; fail "the file dialog did not open"; }
  xdotool windowactivate --sync "$fd"
  sleep 0.3
  xdotool type --delay 10 "$1"
  xdotool key --clearmodifiers Return
  wait_until 100 no_window "选择词表文件" || fail "the file dialog stayed open"
  xdotool windowactivate --sync "$imp" key --clearmodifiers alt+n ctrl+a
  xdotool type --delay 10 "$2"
  screenshot "import-$2"
  xdotool key --clearmodifiers alt+a
  wait_until 100 no_window "^导入词表$" || { screenshot import-stayed; fail "the import window stayed open"; }
}

# Starts the review and waits for a bubble whose body starts with a word
# given: review_shows <word>...
review_shows() {
  local words=("$@") k
  k=$(notify_calls)
  xdotool windowactivate --sync "$win" key --clearmodifiers Return
  wait_until 200 no_window 'Tobrelunv1.3' || fail "dialog still visible after Start"
  for _ in $(seq 1 300); do
    for word in "${words[@]}"; do
      jq -e -s --argjson k "$k" --arg w "$word" \
        '[.[] | select(.call == "Notify") | .body][$k:] | map(startswith($w)) | any' "$E2E_NOTES" >/dev/null && return 0
    done
    sleep 0.1
  done
  fail "no bubble shows ${words[*]}: $(jq -r -s '[.[] | select(.call == "Notify") | .body] | join(" | ")' "$E2E_NOTES")"
}

import_through_window "$E2E_TMP/animals.txt" "animals"
[ "$(ini_get "$ini" Word Count)" = 2 ] || fail "the level is not listed: $(cat "$ini")"
[ "$(ini_get "$ini" Word WB2)" = animals.txt ] || fail "word file not listed: $(cat "$ini")"
[ -f "$E2E_APP/dat/animals.txt" ] || fail "no word file in dat/"
pass "UTF-16 table imported as level 2"
review_shows zebra walrus
pass "the review at once shows the new level's entries"

# Back to the dialog through the tray icon, then the deck.
sni_call Activate
win=$(wait_window "Tobrelunv1.3") || fail "the dialog did not come back"
import_through_window "$E2E_TMP/decks/old.apkg" "deck"
[ "$(ini_get "$ini" Word Count)" = 3 ] || fail "the deck's level is not listed: $(cat "$ini")"
[ "$(ini_get "$ini" Word WB3)" = old.txt ] || fail "deck word file not listed: $(cat "$ini")"
[ "$(ini_get "$ini" Setting CurWord)" = 3 ] || wait_until 50 eval '[ "$(ini_get "$ini" Setting CurWord)" = 3 ]' \
  || fail "the deck's level is not the one chosen"
pass "Anki package imported as level 3 and chosen"
review_shows 猫 犬 Paris
pass "the review shows the deck's notes"
[ ! -e "$E2E_APP/dat/WordK3.dat" ] || [ "$(mastered_count "$E2E_APP/dat/WordK3.dat" 3)" = 0 ] \
  || fail "the new level starts with entries mastered"
