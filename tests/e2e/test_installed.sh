#!/usr/bin/env bash
# The installed program as a normal user would meet it: cmake --install into
# a temporary prefix, then the installed executable started by an
# unprivileged user (nobody) with a fresh home folder, under Xvfb with
# openbox and trayer. The user's own folder is made and filled from the
# shipped data, the bundled levels load from it, a balloon click saves the
# progress there, run at log-on is off at first and, once ticked, lands in
# the user's autostart folder (the machine-wide one is root's), and nothing
# is written under the prefix.
source "$(dirname "$0")/lib.sh" "$@"
install_prefix
prefix=$E2E_PREFIX
[ -x "$prefix/bin/velmarind" ] && [ -x "$prefix/bin/velmarind-words" ] || fail "programs not installed"
[ -f "$prefix/share/velmarind/dat/Velmarind.ini" ] || fail "shipped settings not installed"
desktop-file-validate "$prefix/share/applications/velmarind.desktop" || fail "installed desktop entry invalid"
appstreamcli validate --no-net "$prefix"/share/metainfo/*.metainfo.xml >"$E2E_TMP/appstream.log" 2>&1 \
  || fail "installed metainfo invalid: $(cat "$E2E_TMP/appstream.log")"
for size in 16 22 24 32 48 64 128 256; do
  [ -f "$prefix/share/icons/hicolor/${size}x${size}/apps/velmarind.png" ] || fail "icon $size missing"
done
[ -f "$prefix/share/icons/hicolor/scalable/apps/velmarind.svg" ] || fail "scalable icon missing"
zcat "$prefix/share/man/man1/velmarind-words.1.gz" | grep -q '^\.SH EXAMPLES' || fail "manual page missing"
pass "installed and validated"

# Every file under the prefix with its size, mode and time, to compare later.
snapshot() { find "$prefix" -printf '%p %s %m %T@\n' | sort; }
snapshot >"$E2E_TMP/prefix.before"

# The level the shipped settings start on, and its entry count.
first_list="$prefix/share/velmarind/dat/JapaneseN5.txt"
entries=$("$prefix/bin/velmarind-words" check --input "$first_list" | awk '/entries/ {for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+$/) {print $i; exit}}')
[ -n "$entries" ] && [ "$entries" -gt 0 ] || fail "cannot count the shipped list's entries"

make_user_home
home=$E2E_HOME
start_session
start_installed
win=$(wait_window "Tobrelunv1.3") || { screenshot no-dialog; fail "main dialog did not appear: $(cat "$E2E_TMP/app.log")"; }
wait_until 100 icon_docked || fail "the icon is not docked in the tray host"
pass "installed program started as $(stat -c %U "$home")"
# Docks match the window to the menu entry by its class.
wm_class=$(grep '^StartupWMClass=' "$prefix/share/applications/velmarind.desktop" | cut -d= -f2)
xprop -id "$win" WM_CLASS | grep -q "\"$wm_class\"\$" \
  || fail "window class $(xprop -id "$win" WM_CLASS) is not the desktop entry's StartupWMClass $wm_class"

user_dir="$home/.local/share/velmarind"
[ -d "$user_dir/dat" ] || fail "per-user folder not made"
[ "$(stat -c %a "$user_dir")" = 700 ] || fail "per-user folder is not private"
for f in JapaneseN5.txt JapaneseN4.txt EnglishCET4.dat EnglishCET6.txt French.txt German.txt Korean.txt EnglishAdvanced.txt EnglishGRE.txt; do
  cmp -s "$user_dir/dat/$f" "$prefix/share/velmarind/dat/$f" || fail "$f not copied to the user's folder"
done
# The settings file: a copy of the shipped one, since changed by the start-up.
shipped_ini="$prefix/share/velmarind/dat/Velmarind.ini"
for key in Count WA1 WB1 WB5; do
  [ "$(ini_get "$user_dir/dat/Velmarind.ini" Word $key)" = "$(ini_get "$shipped_ini" Word $key)" ] \
    || fail "level list $key not copied to the user's folder"
done
[ ! -e "$user_dir/bkpic" ] || fail "pictures should be read from the shipped folder, not copied"
pass "per-user folder filled from the shipped data"

entry="$home/.config/autostart/Velmarind.desktop"
# The first start asks nothing of the session: the shipped settings leave
# run at log-on off, and no entry is written anywhere.
[ "$(ini_get "$user_dir/dat/Velmarind.ini" Setting AutoRun)" = 0 ] || fail "the first start has AutoRun on"
[ ! -e "$entry" ] && [ ! -e "$E2E_XDG_CONFIG/autostart" ] || fail "the first start registered the program at log-on"
pass "the first start leaves run at log-on off"
# Ticking "开机运行" (18 Tabs from 开始 in template order).
press_after_tabs "$win" 18
wait_until 100 test -f "$entry" || fail "no autostart entry in the user's folder"
grep -qx "Exec=\"$prefix/bin/velmarind\"" "$entry" || fail "autostart entry names another program: $(cat "$entry")"
grep -qx "TryExec=$prefix/bin/velmarind" "$entry" || fail "autostart entry has no TryExec of the program: $(cat "$entry")"
desktop-file-validate "$entry" || fail "autostart entry invalid"
[ ! -e "$E2E_XDG_CONFIG/autostart" ] || fail "the machine-wide folder was written"
[ "$(ini_get "$user_dir/dat/Velmarind.ini" Setting AutoRun)" = 1 ] || fail "AutoRun=1 not stored by the box"
# The focus back on 开始, the next in tab order, as the start left it.
focus_window "$win"
xdotool key --clearmodifiers Tab
pass "autostart entry in the user's folder"

# Start, wait for an entry's balloon and click it: the first level (the
# bundled Japanese list, loaded from the user's folder) gets its progress
# file there, one slot per entry.
xdotool windowactivate --sync "$win" key --clearmodifiers Return
wait_until 100 no_window 'Tobrelunv1.3' || fail "dialog still visible after Start"
# The hint balloon, then the first entry after Time1 (5 s).
hint=$(wait_balloon) || { screenshot no-balloon; fail "no balloon"; }
click_balloon "$hint" || { screenshot no-balloon; fail "no entry's balloon after the hint"; }
progress="$user_dir/dat/WordK1.dat"
wait_until 200 file_size_is "$progress" $(( (entries + 1) * 4 )) \
  || fail "no progress file of the bundled level after the click (size $(stat -c %s "$progress" 2>/dev/null))"
set_count=$(mastered_count "$progress" "$entries")
[ "$set_count" = 1 ] || fail "expected one mastered entry, found $set_count"
pass "balloon click saved the progress in the user's folder"

# Back to the dialog with a left click on the tray icon is the user's way;
# here the boss key brings it back, then 退出 stores the settings.
boss_key_round_trip
win=$(wait_window "Tobrelunv1.3") || fail "dialog did not come back"
exit_from_start "$win"
[ "$(ini_get "$user_dir/dat/Velmarind.ini" Setting CurWord)" = 1 ] || fail "settings not stored in the user's folder"
[ "$(ini_get "$user_dir/dat/Velmarind.ini" Setting AutoRun)" = 1 ] || fail "AutoRun not stored"
pass "settings stored in the user's folder"

snapshot >"$E2E_TMP/prefix.after"
diff "$E2E_TMP/prefix.before" "$E2E_TMP/prefix.after" >&2 || fail "something under the prefix changed"
pass "nothing written under the prefix"
