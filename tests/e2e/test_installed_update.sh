#!/usr/bin/env bash
# An installed copy updated under a user who already uses it: an older
# version (the install tree with older French and German lists) is started
# by an unprivileged user, who has progress on the French
# level and changes his German list; then a newer version is installed over
# it (the French list corrected, the German one too, a new level at the
# end) and he starts it again. The untouched French copy is replaced by the
# newer one, his German list is kept, the new level is the last of his own
# list, every earlier level keeps its number and his progress is intact;
# one box says what was updated, and the next start says nothing.
source "$(dirname "$0")/lib.sh" "$@"
install_prefix
shipped="$E2E_PREFIX/share/velmarind/dat"
words="$E2E_PREFIX/bin/velmarind-words"
user_dat="$E2E_TMP/home/.local/share/velmarind/dat"

# Level of a word file in a settings file's [Word] list.
level_of() {
  local n count
  count=$(ini_get "$1" Word Count)
  for n in $(seq 1 "$count"); do [ "$(ini_get "$1" Word "WB$n")" != "$2" ] || { echo "$n"; return; }; done
}
# A word file made from another less its last entries: an "older" list.
#   older_list <file> <entries kept> <output>
older_list() {
  "$words" unscramble --input "$1" --output "$E2E_TMP/plain.txt" >/dev/null 2>&1 || cp "$1" "$E2E_TMP/plain.txt"
  # sed reads all of its input: iconv never meets a closed pipe.
  iconv -f UTF-16 -t UTF-8 "$E2E_TMP/plain.txt" | sed -n "1,$2p" | write_word_file "$3"
}
# The bytes of the newer version's files, kept apart while the older
# version is installed.
mkdir -p "$E2E_TMP/newer"
cp "$shipped/French.txt" "$shipped/German.txt" "$shipped/Velmarind.ini" "$shipped/Velmarind.moves" "$E2E_TMP/newer/"
# A CET-6 entry the newer version moves to CET-4: its old and new number.
read -r old_number new_number < <(awk -F'\t' '$1 == "EnglishCET6.txt" && $3 == "EnglishCET4.dat" {print $2, $4; exit}' \
  "$E2E_TMP/newer/Velmarind.moves")
[ -n "$new_number" ] || fail "no CET-6 entry moves to CET-4"

# The older version: shorter French and German lists.
count=$(ini_get "$shipped/Velmarind.ini" Word Count)
french=$(level_of "$shipped/Velmarind.ini" French.txt)
[ -n "$french" ] && [ -n "$(level_of "$shipped/Velmarind.ini" German.txt)" ] || fail "no French or German level shipped"
older_list "$E2E_TMP/newer/French.txt" 40 "$shipped/French.txt"
older_list "$E2E_TMP/newer/German.txt" 40 "$shipped/German.txt"
# It had no table of moved entries.
rm "$shipped/Velmarind.moves"
cet6=$(level_of "$shipped/Velmarind.ini" EnglishCET6.txt)
cet4=$(level_of "$shipped/Velmarind.ini" EnglishCET4.dat)
cp "$shipped/French.txt" "$E2E_TMP/older-French.txt"

make_user_home
start_session
start_installed
win=$(wait_window "Tobrelunv1.3") || { screenshot no-dialog; fail "older version did not start: $(cat "$E2E_TMP/app.log")"; }
exit_from_start "$win"
cmp -s "$user_dat/French.txt" "$E2E_TMP/older-French.txt" || fail "the older French list was not copied"
[ "$(ini_get "$user_dat/Velmarind.ini" Word Count)" = "$count" ] || fail "older level list not copied"
[ -f "$user_dat/Velmarind.shipped" ] || fail "no record of the copied files"
pass "older version started as $(stat -c %U "$E2E_HOME"): $count levels"

# His use of it: entries 2 and 5 of the French level mastered (slot 0 the
# count of flags, then one 32-bit flag per entry number), his own German.
python3 -c 'import struct, sys; open(sys.argv[1], "wb").write(struct.pack("<7i", 6, 0, 1, 0, 0, 1, 0))' \
  "$user_dat/WordK$french.dat"
python3 -c 'import struct, sys; n = int(sys.argv[2]); open(sys.argv[1], "wb").write(struct.pack(f"<{n + 1}i", n, *([0] * (n - 1)), 1))' \
  "$user_dat/WordK$cet6.dat" "$old_number"
[ "$(id -u)" = 0 ] && chown 65534:65534 "$user_dat/WordK$cet6.dat"
printf '1\tHaus\thaʊs\t房子(我的)\tn.\n' | write_word_file "$user_dat/German.txt"
# The moved entry's review card, as the older version's reviews left it.
store="$user_dat/Velmarind.reviews.sqlite"
[ -f "$store" ] || fail "the older version made no review store"
card="2.75|5.5|2|20460|20450|10|4|1"
sqlite3 "$store" "INSERT INTO cards VALUES ('EnglishCET6.txt', $old_number, ${card//|/, });
  INSERT INTO review_log (time, day, level, entry, kind, rating, elapsed_days, scheduled_days, source)
  VALUES (1767182400, 20450, 'EnglishCET6.txt', $old_number, 1, 3, 5, 10, 0);" || fail "cannot write the card"
[ "$(id -u)" = 0 ] && chown 65534:65534 "$store"*
# His own files, as his own programs would have written them.
[ "$(id -u)" = 0 ] && chown 65534:65534 "$user_dat/WordK$french.dat" "$user_dat/German.txt"
cp "$user_dat/WordK$french.dat" "$user_dat/German.txt" "$E2E_TMP/"

# The newer version over it, with a new level at the end.
install_prefix
printf 'Kuchen\tˈkuːxn̩\t蛋糕\t名词\n' >"$E2E_TMP/extra.tsv"
"$words" import --input "$E2E_TMP/extra.tsv" --output "$shipped/Extra.txt" >/dev/null
cmp -s "$shipped/Velmarind.ini" "$E2E_TMP/newer/Velmarind.ini" || fail "the reinstall did not bring back the settings"
sed -i -e "s/^Count=$count\$/Count=$((count + 1))/" "$shipped/Velmarind.ini"
printf 'WA%d=德语甜点\nWB%d=Extra.txt\n' $((count + 1)) $((count + 1)) >>"$shipped/Velmarind.ini"

start_installed
box=$(wait_window "词表更新") || { screenshot no-notice; fail "no notice of the update: $(cat "$E2E_TMP/app.log")"; }
grep -q '词表已更新为新版本: .*法语入门' "$E2E_TMP/app.log" && grep -q '德语甜点' "$E2E_TMP/app.log" \
  && grep -q '保留不变.*德语入门' "$E2E_TMP/app.log" && grep -q '已掌握的单词都保留了' "$E2E_TMP/app.log" \
  && grep -q '英语四级(CET-4) 1 个' "$E2E_TMP/app.log" \
  || fail "the notice does not name the updated level, the kept level, the new level and the moved entry: $(cat "$E2E_TMP/app.log")"
! grep -q 'French.txt\|German.txt' "$E2E_TMP/app.log" || fail "the notice names files: $(cat "$E2E_TMP/app.log")"
xdotool windowactivate --sync "$box" key Return
win=$(wait_window "Tobrelunv1.3") || fail "dialog did not show after the notice"
exit_from_start "$win"

cmp -s "$user_dat/French.txt" "$shipped/French.txt" || fail "the untouched French list was not updated"
cmp -s "$user_dat/German.txt" "$E2E_TMP/German.txt" || fail "the German list the user changed was replaced"
new=$((count + 1))
[ "$(ini_get "$user_dat/Velmarind.ini" Word Count)" = "$new" ] || fail "the new level was not added: $(cat "$user_dat/Velmarind.ini")"
[ "$(ini_get "$user_dat/Velmarind.ini" Word "WB$new")" = Extra.txt ] || fail "the new level is not last"
[ "$(ini_get "$user_dat/Velmarind.ini" Word "WA$new")" = 德语甜点 ] || fail "the new level's name"
[ "$(level_of "$user_dat/Velmarind.ini" French.txt)" = "$french" ] || fail "the French level changed its number"
cmp -s "$user_dat/Extra.txt" "$shipped/Extra.txt" || fail "the new level's word file was not copied"
[ "$(mastered_slots "$user_dat/WordK$french.dat" 6 | tr '\n' ' ')" = "2 5 " ] \
  || fail "French progress lost: $(od -An -t d4 "$user_dat/WordK$french.dat")"
mastered_slots "$user_dat/WordK$cet4.dat" "$new_number" | grep -qx "$new_number" \
  || fail "the moved entry $old_number of CET-6 is not mastered as $new_number in CET-4"
[ "$(mastered_slots "$user_dat/WordK$cet6.dat" "$old_number" | tr '\n' ' ')" = "$old_number " ] \
  || fail "the CET-6 progress file changed"
pass "untouched list updated, changed list kept, new level $new added, progress intact, moved entry mastered in CET-4"
cards=$(sqlite3 "$store" "SELECT level, entry, stability, difficulty, phase, due, last_review, scheduled_days, reps, lapses FROM cards")
[ "$cards" = "EnglishCET4.dat|$new_number|$card" ] || fail "the moved entry's card did not arrive as it was: $cards"
moves=$(sqlite3 "$store" "SELECT level, entry, kind FROM review_log WHERE kind IN (6, 7) ORDER BY id")
[ "$moves" = "EnglishCET6.txt|$old_number|6"$'\n'"EnglishCET4.dat|$new_number|7" ] || fail "the move is not logged: $moves"
pass "the moved entry's review card arrived in CET-4 with its schedule"

# Said once: the next start shows the dialog and no box.
start_installed
win=$(wait_window "Tobrelunv1.3") || fail "third start"
# The notice goes to the log before its box, and before the dialog shows.
! grep -q '词表' "$E2E_TMP/app.log" && no_window "词表更新" || fail "the update was announced twice: $(cat "$E2E_TMP/app.log")"
exit_from_start "$win"
pass "said once"
