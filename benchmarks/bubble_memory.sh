#!/usr/bin/env bash
# Memory that bubbles and the tray animations leave behind, over as many
# bubbles as a long day shows: runs bubble_memory (benchmarks/qt) under
# Xvfb with openbox and a tray host, on one of the program's two roads:
#   x11   the icon in an X11 tray (trayer), the bubbles the desktop's balloons
#   dbus  a StatusNotifierItem tray on a private session bus, the bubbles
#         desktop notifications (dunst)
# and prints what each bubble and each animation costs in resident memory
# and in heap.
#   bash benchmarks/bubble_memory.sh [--road x11|dbus] <bubble_memory> [--bubbles N] [--animations N]
set -euo pipefail
source "$(dirname "$0")/../tests/e2e/own_namespaces.sh" "$0" "$@"
road=x11
if [ "${1:-}" = --road ]; then road=$2; shift 2; fi
[ $# -ge 1 ] || { echo "usage: $0 [--road x11|dbus] <bubble_memory> [options...]" >&2; exit 2; }
bench="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
shift
source "$(dirname "$0")/../tests/e2e/lib.sh" "$bench" "$(dirname "$bench")"
case "$road" in
  x11) start_session ;;
  dbus) start_session --dbus tray ;;
  *) fail "--road takes x11 or dbus, not $road" ;;
esac
echo "road: $road"
"$bench" "$@"
