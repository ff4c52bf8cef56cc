#!/usr/bin/env bash
# The program under Debian's own GNOME Shell 43 on Wayland (headless, a
# virtual monitor; the program through the shell's Xwayland) with
# gnome-settings-daemon's media keys, in a private session bus
# (gnome_session.sh tells what the shell needs in a container). Keys and
# clicks go in through the compositor, as a user's.
# Without the AppIndicator extension: the program offers GNOME's own
# shortcut for `velmarind --toggle` (GNOME has no global-shortcuts portal),
# and a yes adds it to GNOME's keyboard settings; Start tells that there is
# no tray; the bubbles come one at a time as GNOME's notifications, titled
# Velmarind; a click on the banner masters exactly its entry; Shift+`,
# which the shell now runs as that shortcut, hides everything and brings
# the dialog back.
# Then the extension switched on, as a user does, and the program started
# again: the icon in the shell's top bar, the bubbles, a click masters; a
# left click on the icon opens its menu, whose "再显示一次" shows the entry
# again and "显示设置" brings the dialog back; the shortcut still toggles.
source "$(dirname "$0")/lib.sh" "$@"
command -v gnome-shell >/dev/null \
  || { echo "skip: gnome-shell is not installed (scripts/setup.sh --test installs it)"; exit 77; }
source "$E2E_DIR/gnome_session.sh"
start_gnome_shell
pass "GNOME Shell $(gnome-shell --version | sed 's/GNOME Shell //') up with its notifications and media keys in $E2E_GNOME_UP_MS ms"

make_program_dir
write_settings Time1=1 Time2=1 MaxWord=30 AutoRun=0 Flag1=6 Flag2=0 CurWord=1 \
  --level 英语一 One.txt --level 英语二 Two.txt
words() { for n in $(seq 1 20); do printf '%d\tw%02d\t\tnote %d\tn.\n' "$n" "$n" "$n"; done; }
words | write_word_file "$E2E_APP/dat/One.txt"
words | write_word_file "$E2E_APP/dat/Two.txt"
# The program picks its platform itself, as in a user's session.
unset QT_QPA_PLATFORM

# The shell's own look at things: the program's notifications it holds
# (shown or listed), where its banner is, where the program's icon is in
# the top bar and where an item of the icon's open menu is.
held_js='Main.messageTray.getSources().filter(s => s.title === "Velmarind").reduce((n, s) => n + s.notifications.length, 0)'
centre_js='const [x, y] = a.get_transformed_position(); const [w, h] = a.get_transformed_size();
  return [Math.round(x + w / 2), Math.round(y + h / 2)];'
banner_js="(() => { const a = Main.messageTray._banner;
  if (!a || Main.messageTray._notificationState !== imports.ui.messageTray.State.SHOWN) return null; $centre_js })()"
icon_js="(() => { const k = Object.keys(Main.panel.statusArea).find(k => k.startsWith('appindicator-'));
  const a = k && Main.panel.statusArea[k]; if (!a || !a.visible || !a.mapped) return null; $centre_js })()"
menu_item_js() {
  echo "(() => { const k = Object.keys(Main.panel.statusArea).find(k => k.startsWith('appindicator-'));
    const m = k && Main.panel.statusArea[k].menu; if (!m || !m.isOpen) return null;
    const a = m._getMenuItems().find(i => i.label && i.label.text === '$1'); if (!a || !a.mapped) return null; $centre_js })()"
}

# Brings a window of the program to the front as a user does: out of the
# overview if the shell shows it (Esc), then a click on its title bar.
#   focus_by_click <title>
title_bar_js() {
  echo "(() => { const w = global.get_window_actors().map(a => a.meta_window).find(w => w.title === '$1');
    if (!w || Main.overview.visible) return null; const r = w.get_frame_rect();
    return [Math.round(r.x + r.width / 3), r.y + 12]; })()"
}
# Waits until the shell gives the window with that title the keyboard.
has_focus() { [ "$(gnome_eval "global.display.focus_window?.title === '$1'")" = true ]; }
wait_focused() { wait_until 50 has_focus "$1" || { screenshot not-focused; fail "$1 did not get the keyboard"; }; }
focus_by_click() {
  if [ "$(gnome_eval "Main.overview.visible")" = true ]; then
    gnome_input key escape
    wait_until 100 eval '[ "$(gnome_eval "Main.overview.visible || Main.overview.animationInProgress")" = false ]' \
      || { screenshot overview; fail "Esc did not leave the overview"; }
  fi
  gnome_input click-at "$(title_bar_js "$1")" || { screenshot no-title-bar; fail "no title bar of $1 to click"; }
  wait_focused "$1"
}

# A click on the banner of the bubble on screen masters its entry.
click_banner_masters() {
  local shown word
  shown=$(notify_calls)
  wait_until 100 notify_calls_at_least $((shown + 1)) || fail "no bubble to click"
  gnome_input click-at "$banner_js" || { screenshot no-banner; fail "no banner of the program on screen"; }
  word=$(mastered_the_clicked "$1" 20)
  pass "a click on GNOME's banner mastered its entry, $word"
}

# Shift+` as a user presses it: the shell runs the shortcut's command.
toggle_by_shortcut() {
  gnome_input key shift+grave
  no_more_bubbles || fail "Shift+\` did not stop the bubbles"
  gnome_input key shift+grave
  wait_window "Tobrelunv1.3" >/dev/null || { screenshot no-dialog; fail "Shift+\` did not bring the dialog back"; }
  no_more_bubbles || fail "bubbles went on after Shift+\` brought the dialog back"
}

# ---- without the AppIndicator extension ----------------------------------
start_app
wait_window "Tobrelunv1.3" >/dev/null || { screenshot no-dialog; fail "main dialog did not appear"; }
bus_has_name org.kde.StatusNotifierWatcher && fail "a StatusNotifierWatcher without the extension"
offer=$(wait_window "老板键") || { screenshot no-offer; fail "the program did not offer GNOME's own shortcut"; }
grep -q 'the desktop portal.s global shortcuts are not there' "$E2E_TMP/app.log" \
  || fail "the offer came without the portal's answer: $(cat "$E2E_TMP/app.log")"
wait_focused "老板键"
gnome_input key alt+y
binding=org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/velmarind/
added() {
  [ "$(desktop_env gsettings get org.gnome.settings-daemon.plugins.media-keys custom-keybindings)" \
    = "['/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/velmarind/']" ]
}
wait_until 100 added || { screenshot not-added; fail "a yes added no shortcut to GNOME's settings"; }
[ "$(desktop_env gsettings get "$binding" binding)" = "'<Shift>grave'" ] || fail "the shortcut is not Shift+\`"
[ "$(desktop_env gsettings get "$binding" command)" = "'$E2E_APP/velmarind --toggle'" ] \
  || fail "the shortcut runs $(desktop_env gsettings get "$binding" command)"
told=""
wait_until 100 eval 'told=$(xdotool search --onlyvisible --name "老板键" 2>/dev/null | grep -vx "$offer" | head -n1); [ -n "$told" ]' \
  || { screenshot not-told; fail "no box told that the shortcut was added"; }
wait_focused "老板键"
gnome_input key return  # the box that says it was added
wait_until 100 no_window "老板键" || { screenshot box-stays; fail "the box that told the shortcut stayed"; }
pass "a yes added GNOME's custom shortcut Shift+\` for velmarind --toggle"

focus_by_click Tobrelunv1.3
gnome_input key return  # Start
wait_window "没有找到系统托盘" >/dev/null || { screenshot no-box; fail "Start did not tell that no tray was found"; }
wait_focused "没有找到系统托盘"
gnome_input key return
wait_until 200 no_window 'Tobrelunv1.3' || fail "dialog still visible after Start"
bubbles_one_at_a_time 4 gnome_eval "$held_js"
notes_hold '[.[] | select(.call == "Notify")] | all(.summary == "Velmarind" and .app == "Velmarind")' \
  "a bubble without the program's title"
notes_hold '[.[] | select(.call == "Notify")][1:] | all(.replaces > 0)' "a bubble did not replace the one before"
pass "Start told that there is no tray; the bubbles came one at a time as GNOME's notifications, titled Velmarind"
click_banner_masters "$E2E_APP/dat/WordK1.dat"
toggle_by_shortcut
pass "Shift+\`, run by GNOME as the program's shortcut, hid everything and brought the dialog back"
kill -TERM "$E2E_APP_PID"
wait_gone "$E2E_APP_PID" || fail "the program did not end"

# ---- with the AppIndicator extension, switched on as a user does ---------
desktop_env gsettings set org.gnome.shell enabled-extensions "['ubuntu-appindicators@ubuntu.com']"
wait_until 300 sni_host_registered || fail "the AppIndicator extension did not come up: $(grep -i appindicator "$E2E_TMP/shell.log" | tail -3)"
sed -i 's/^CurWord=1$/CurWord=2/' "$E2E_APP/dat/Velmarind.ini"
grep -q '^ShortcutOffered=1' "$E2E_APP/dat/Velmarind.ini" || fail "the program did not keep that it offered the shortcut"
start_app
wait_window "Tobrelunv1.3" >/dev/null || { screenshot no-dialog-2; fail "main dialog did not appear with the extension"; }
wait_until 200 sni_registered || fail "the icon did not register with the extension's StatusNotifierWatcher"
wait_until 100 eval '[ "$(gnome_eval "$icon_js")" != null ]' || { screenshot no-icon; fail "the top bar shows no icon of the program"; }
pass "the icon is in GNOME's top bar (the AppIndicator extension); nothing offered a second time"

focus_by_click Tobrelunv1.3
gnome_input key return  # Start
wait_until 200 no_window 'Tobrelunv1.3' || fail "dialog still visible after Start with the extension"
no_window "没有找到系统托盘" || fail "a no-tray box with the icon in the top bar"
no_window "老板键" || fail "the shortcut was offered a second time"
shown=$(notify_calls)
bubbles_one_at_a_time $((shown + 3)) gnome_eval "$held_js"
click_banner_masters "$E2E_APP/dat/WordK2.dat"

# A left click on the icon opens its menu (the extension's way). Its
# "再显示一次", chosen a moment later as a user reads the menu first, shows
# the entry on screen again: two bubbles in a row with the same entry (the
# review's own never repeats one at once).
menu_open() { [ "$(gnome_eval "$(menu_item_js 再显示一次)")" != null ]; }
shown=$(notify_calls)
gnome_input click-at "$icon_js"
wait_until 50 menu_open || { screenshot no-menu; fail "a left click on the icon opened no menu with 再显示一次"; }
sleep 1
gnome_input click-at "$(menu_item_js 再显示一次)"
repeated() {
  jq -e -s --argjson k "$shown" '[.[] | select(.call == "Notify") | .body] | .[$k - 1:]
    | [range(1; length) as $i | .[$i] == .[$i - 1]] | any' "$E2E_NOTES" >/dev/null
}
wait_until 50 repeated || fail "再显示一次 did not show the entry again: $(cat "$E2E_NOTES")"
pass "the icon's menu, 再显示一次, showed the entry again"

# "显示设置" in the same menu brings the dialog back.
gnome_input click-at "$icon_js" click-at "$(menu_item_js 显示设置)" \
  || { screenshot no-menu; fail "a left click on the icon opened no menu with 显示设置"; }
wait_window "Tobrelunv1.3" >/dev/null || { screenshot no-dialog-3; fail "显示设置 did not bring the dialog back"; }
no_more_bubbles || fail "bubbles went on after 显示设置"
pass "a left click on the icon opened its menu, and 显示设置 brought the dialog back"

focus_by_click Tobrelunv1.3
gnome_input key return  # Start
wait_until 200 no_window 'Tobrelunv1.3' || fail "dialog still visible after the second Start"
shown=$(notify_calls)
wait_until 100 notify_calls_at_least $((shown + 1)) || fail "no bubble after the second Start"
toggle_by_shortcut
pass "with the icon too, Shift+\` hid everything and brought the dialog back"
kill -TERM "$E2E_APP_PID"
wait_gone "$E2E_APP_PID" || fail "the program did not end"
