#!/usr/bin/env bash
# A desktop whose tray speaks StatusNotifierItem over D-Bus (a panel's
# watcher with a host registered) and whose bubbles are desktop
# notifications (dunst): the icon registers with the watcher instead of
# docking in the X11 tray, every bubble replaces the one before (at most one
# of ours on screen, and none kept in the history), the bubble carries a
# default action, the program's icon and its text escaped for the server's
# markup, and lasts the balloon timeout; invoking the action masters the
# entry shown, whatever the cursor's place; the item's ContextMenu repeats
# the entry, its Activate brings the dialog back, and "退出" takes the last
# bubble away.
source "$(dirname "$0")/lib.sh" "$@"
start_session --tray-at top left --dbus tray
make_program_dir
# One part per bubble: the word and the note (Flag1 bits: word 2, note 4).
write_settings Time1=1 Time2=1 MaxWord=30 AutoRun=0 Flag1=6 Flag2=0 --level 英语测试 Test.txt
# Twenty entries: no pass ends while the test watches, so a word shown twice
# in a row is a repeat.
for n in $(seq 1 20); do printf '%d\tw%02d\t\tR&D <%d>\tn.\n' "$n" "$n" "$n"; done \
  | write_word_file "$E2E_APP/dat/Test.txt"
start_app
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not appear"
wait_until 200 sni_registered || fail "the icon did not register with the StatusNotifierWatcher"
icon_docked && fail "the icon docked in the X11 tray although the D-Bus tray is there"
pass "icon registered on the D-Bus tray, not docked in the X11 tray"

start_outline_sampler
xdotool windowactivate --sync "$win" key --clearmodifiers Return
wait_until 200 no_window 'Tobrelunv1.3' || fail "dialog still visible after Start"
pass "dialog went to the tray"
stop_outline_sampler
cp "$E2E_TMP/outline.txt" "$E2E_TMP/outline-to-tray.txt"

# The hint and at least four ticks, with never more than one bubble shown.
most=0
for _ in $(seq 1 300); do
  d=$(dunst_count displayed)
  [ "$d" -gt "$most" ] && most=$d
  notify_calls_at_least 6 && break
  sleep 0.1
done
notify_calls_at_least 6 || fail "fewer than five bubbles after Start: $(cat "$E2E_NOTES")"
[ "$most" = 1 ] || fail "expected one bubble on screen at a time, saw $most"
[ "$(dunst_count history)" = 0 ] || fail "bubbles went into the notification history"
pass "one bubble at a time across $(notify_calls) bubbles"

# What was sent: each bubble replaces the first one, with a default action,
# transient, the program's icon, the text escaped, the balloon timeout.
jq -s -e '
  [.[] | select(.call == "Notify")] as $n
  | [.[] | select(.reply == "Notify") | .id] as $ids
  | ($ids | length) >= 5 and ($ids | unique | length) == 1 and $n[0].replaces == 0
  and ([$n[1:][] | .replaces == $ids[0]] | all)
  and ([$n[] | .actions[0] == "default" and .hints.transient == true
        and (.hints["image-data"] | .[0] > 0 and .[1] > 0 and .[3]) and .expire >= 10000] | all)
  and ($n[0].expire == 20000) and ([$n[1:][] | .expire == 10000] | all)
  and ([$n[1:][] | .body | test("^w[0-9]{2}\nR&amp;D &lt;[0-9]+&gt;$")] | all)' "$E2E_NOTES" >/dev/null \
  || fail "unexpected notifications: $(cat "$E2E_NOTES")"
pass "bubbles replace each other, with action, transient, icon, escaped text and the balloon timeout"

# The item's context menu: the entry on screen comes again.
shown=$(notify_calls)
sni_call ContextMenu
wait_until 100 notify_calls_at_least $((shown + 2)) || fail "no bubble after the context menu"
repeat_ok=$(jq -r -s --argjson k "$shown" '
  [.[] | select(.call == "Notify") | .body] | .[$k - 1:$k + 2]
  | (.[0] == .[1]) or (.[1] == .[2])' "$E2E_NOTES")
[ "$repeat_ok" = true ] || fail "the context menu did not repeat the entry: $(cat "$E2E_NOTES")"
pass "ContextMenu repeated the entry"

# Closing the bubble by hand masters nothing; the next bubble is a new one.
closed_before=$(jq -s '[.[] | select(.signal == "NotificationClosed")] | length' "$E2E_NOTES")
dunstctl close
closed_now() { [ "$(jq -s '[.[] | select(.signal == "NotificationClosed")] | length' "$E2E_NOTES")" -gt "$closed_before" ]; }
wait_until 100 closed_now || fail "dunst did not close the bubble"
# The bubbles sent before the close, counted in the log: a tick may have
# logged the next bubble between the close and this look.
shown=$(jq -s --argjson c "$closed_before" '
  ([to_entries[] | select(.value.signal == "NotificationClosed") | .key][$c]) as $at
  | [.[:$at][] | select(.call == "Notify")] | length' "$E2E_NOTES")
wait_until 100 notify_calls_at_least $((shown + 2)) || fail "no bubbles after one was closed by hand"
# (A tick may have been on its way while the server closed the bubble.)
jq -s -e --argjson k "$shown" '[.[] | select(.call == "Notify")] | .[$k:$k + 2] | any(.replaces == 0)' \
  "$E2E_NOTES" >/dev/null || fail "the bubbles after one closed by hand should not replace it"
[ ! -e "$E2E_APP/dat/WordK1.dat" ] || fail "closing a bubble by hand mastered an entry"
pass "a bubble closed by hand masters nothing"

# The word of the last bubble sent.
last_word() { jq -r -s '[.[] | select(.call == "Notify") | .body][-1] | split("\n")[0]' "$E2E_NOTES"; }

# The cursor in the screen's bottom-right corner, where the notification
# area is taken to be without a tray window: the click still counts.
xdotool mousemove 1020 764
before=$(last_word)
dunstctl action 0
wait_until 100 test -s "$E2E_APP/dat/WordK1.dat" || fail "no progress file after the bubble's action"
after=$(last_word)
mapfile -t flagged < <(mastered_slots "$E2E_APP/dat/WordK1.dat" 20)
[ "${#flagged[@]}" = 1 ] || fail "expected one mastered flag, found ${flagged[*]:-none}"
word=$(printf 'w%02d' "${flagged[0]}")
[ "$word" = "$before" ] || [ "$word" = "$after" ] || fail "mastered $word while $before / $after was shown"
pass "the bubble's default action mastered $word"

# Activate: the dialog comes back and the bubbles stop.
start_outline_sampler
sni_call Activate
win=$(wait_window "Tobrelunv1.3") || fail "Activate did not bring the dialog back"
stop_outline_sampler
cat "$E2E_TMP/outline-to-tray.txt" >>"$E2E_TMP/outline.txt"
[ "$(outline_samples_in 900 700 1024 768 100 60)" -gt 0 ] \
  || fail "the animations did not reach the screen's corner: $(sort -u "$E2E_TMP/outline.txt" | tr '\n' ' ')"
[ "$(outline_samples_in 0 0 300 150 200 100)" = 0 ] || fail "an animation went to the X11 tray host"
pass "the animations went to the screen's corner"
# No bubble after Activate: nothing to wait for, so a fixed time tells. Half
# a second for a bubble already on its way when the dialog came back, then
# two and a half seconds, more than two ticks (Time1 and Time2 are 1 s).
sleep 0.5
shown=$(notify_calls)
sleep 2.5
[ "$(notify_calls)" = "$shown" ] || fail "bubbles went on after Activate"
pass "Activate brought the dialog back and stopped the bubbles"

wait_until 100 eval '[ "$(dunst_count displayed)" = 0 ]' || fail "the last bubble outlived the dialog's return"
pass "the dialog's return took the last bubble away"
# "退出" from 开始 with the part-2 boxes disabled: 1000, 1001 1003 1004 1002,
# 1011, 关于, 退出.
press_after_tabs "$win" 8
wait_gone "$E2E_APP_PID" || { screenshot exit-failed; fail "program did not end through 退出"; }
wait_until 100 eval '[ "$(dunst_count displayed)" = 0 ]' || fail "a bubble stayed after the program ended"
pass "the program ended through 退出 and no bubble is left"
