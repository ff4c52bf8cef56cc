#!/usr/bin/env bash
# Keys typed right after a change of the keymap, on sway (headless) with
# Xwayland. Each wtype types from a virtual keyboard with a keymap of its
# own, which reaches Xwayland as a change of the keyboard's mapping (and
# the program grabs its boss key again at each).
#  - A plain X client (xev), on a seat without a keyboard of its own: the
#    seat's keyboard comes with each wtype, and the press of its first key
#    is lost for every client (the release arrives). The test shows how
#    many, and that each release came: the key reached the client and only
#    its press was folded into the keyboard's entry.
#  - With a keyboard that stays on the seat, as a user's own does: every
#    press reaches xev after a keymap change, and every Return pressed on
#    the program's dialog right after one lands, while the program grabs
#    its boss key again at each change.
source "$(dirname "$0")/lib.sh" "$@"
start_sway_session
rounds=6

xev_events() { grep -A2 "^$1 event" "$E2E_TMP/xev.log" | grep -c 'keysym 0xff0d, Return' || true; }
mapping_changes() { grep -c '^MappingNotify event' "$E2E_TMP/xev.log" || true; }
xev -name velmarind-e2e-xev >"$E2E_TMP/xev.log" 2>&1 &
E2E_PIDS+=($!)
wait_until 100 grep -q '^Outer window' "$E2E_TMP/xev.log" || fail "xev did not start on Xwayland"
sway_focus '^velmarind-e2e-xev$'

# Types one Return in a wtype of its own and waits until its release has
# reached xev; prints 1 when its press came too, else 0.
#   xev_return
xev_return() {
  local presses releases
  presses=$(xev_events KeyPress)
  releases=$(xev_events KeyRelease)
  as_session_user wtype -k Return
  wait_until 50 eval '[ "$(xev_events KeyRelease)" -gt "$releases" ]' || fail "a Return's release never reached xev"
  sleep 0.2
  [ "$(xev_events KeyPress)" -gt "$presses" ] && echo 1 || echo 0
}

lost=0
for _ in $(seq 1 "$rounds"); do [ "$(xev_return)" = 1 ] || lost=$((lost + 1)); done
pass "no keyboard on the seat: xev saw all $rounds releases and lost $lost of $rounds presses (the compositor's doing, no program of ours ran)"

hold_seat_keyboard grave
changes=$(mapping_changes)
for i in $(seq 1 "$rounds"); do
  [ "$(xev_return)" = 1 ] || fail "round $i: a Return's press was lost by xev with a keyboard on the seat"
done
[ "$(mapping_changes)" -gt "$changes" ] || fail "xev saw no change of the keymap"
pass "a keyboard on the seat: xev saw every press after a keymap change ($(($(mapping_changes) - changes)) changes)"

# The program as the session starts it, without a shortcuts portal: it
# keeps its X11 grab and grabs the boss key again at each keymap change.
make_sway_program
start_sway_app
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not appear on Xwayland: $(cat "$E2E_TMP/app.log")"
wait_until 200 grep -q 'bind `velmarind --toggle`' "$E2E_TMP/app.log" \
  || fail "the program did not find the portal missing: $(cat "$E2E_TMP/app.log")"
changes=$(mapping_changes)
for i in $(seq 1 "$rounds"); do
  sway_focus '^Tobrelunv1\.3$'
  # The keyboard's keymap carries grave too, so that the program finds a
  # key for its boss key and grabs it anew at each change (the release of
  # a key never pressed goes nowhere).
  as_session_user wtype -k Return -p grave
  wait_until 50 no_window Tobrelunv1.3 || fail "round $i: Start's Return after a keymap change did not reach the dialog"
  as_session_user "$E2E_APP/velmarind" --show || fail "velmarind --show failed"
  win=$(wait_window "Tobrelunv1.3") || fail "round $i: the dialog did not come back"
done
[ "$(mapping_changes)" -ge "$((changes + rounds))" ] || fail "fewer keymap changes than presses"
grave=$(xmodmap -pke | awk '$4 == "grave" { print $2; exit }')
[ -n "$grave" ] || fail "the last keymap has no grave: $(xmodmap -pke)"
key_grabbed "$grave" || fail "the program does not hold Shift and the key of grave ($grave) after the changes: $(cat "$E2E_TMP/app.log")"
if grep -q 'refused the boss key' "$E2E_TMP/app.log"; then fail "a grab was reported refused: $(cat "$E2E_TMP/app.log")"; fi
pass "every Start's Return after a keymap change landed ($rounds of $rounds) while the program grabbed its boss key anew"

kill -TERM "$E2E_APP_PID"
wait_gone "$E2E_APP_PID" || fail "the program did not end on SIGTERM"
release_seat_keyboard
