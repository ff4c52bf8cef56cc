#!/usr/bin/env bash
# The About box asks the window manager for no minimise button, and a
# minimise done anyway (the window manager's own command) does not hide it:
# it comes back over the main dialog at once and stays until it is closed.
source "$(dirname "$0")/lib.sh" "$@"
start_session
make_program_dir
write_settings AutoRun=0 Flag1=3 Flag2=12
start_app
win=$(wait_window "Tobrelunv1.3") || fail "main dialog did not appear"
# 关于 is eleven Tabs from 开始 with the part-2 boxes enabled.
press_after_tabs "$win" 11
about=$(wait_window "关于 Velmarind") || fail "About box did not open"
wait_until 100 eval 'xprop -id "$about" _MOTIF_WM_HINTS | grep -q =' || fail "the About box has no Motif hints"
# The box asks the window manager for no minimise (Motif hints: functions
# and decorations without their minimise bits, 8 and 0x20). Some window
# managers (openbox among them) offer it all the same: see below.
read -r flags functions decorations _ <<<"$(xprop -id "$about" _MOTIF_WM_HINTS | sed -n 's/.*= *//p' | tr -d ',')"
[ $((flags & 1)) = 1 ] && [ $((functions & 8)) = 0 ] || fail "the box asks for minimise: functions $functions"
[ $((flags & 2)) = 2 ] && [ $((decorations & 0x20)) = 0 ] || fail "the box asks for a minimise button: $decorations"
pass "the About box asks for no minimise"

# The box comes back within milliseconds, too soon for a look at it to see
# it gone: the server's reports tell that the minimise took it away.
events="$E2E_TMP/about-events.txt"
start_xev "$events" "$about" -event structure
xdotool windowminimize "$about" || true
wait_until 300 grep -q '^UnmapNotify' "$events" || fail "the window manager did not minimise the About box"
wait_until 300 eval '[ -n "$(xdotool search --onlyvisible --name "关于 Velmarind" 2>/dev/null)" ]' \
  || { screenshot about-minimised; fail "the About box stayed minimised"; }
stop_xev
pass "a minimised About box comes back"

about=$(wait_window "关于 Velmarind")
xdotool windowactivate --sync "$about" key Escape
wait_until 200 no_window '关于 Velmarind' || fail "About box did not close"
win=$(wait_window "Tobrelunv1.3") || fail "main dialog gone after the About box"
pass "About box closed, main dialog there"
