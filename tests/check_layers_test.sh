#!/usr/bin/env bash
# The include-layer check passes a tree that keeps to the layers and fails,
# naming the line, on each kind of include that runs against them. The
# graph comes from the tree's layers.txt (the checkout's own to begin with).
#   tests/check_layers_test.sh <check_layers.py>
set -euo pipefail
if [ $# -ne 1 ]; then echo "usage: $0 <check_layers.py>" >&2; exit 2; fi
check=$1
graph=$(dirname "$check")/../layers.txt
tmp=$(mktemp -d /tmp/velmarind-layers.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
failed=0

tree() {  # a minimal tree that keeps to the layers, with the graph's folders
  rm -rf "$tmp/src"
  for d in $(grep -oE '^[a-z0-9_]+' "$graph"); do mkdir -p "$tmp/src/$d/qt" "$tmp/src/tests/$d"; done
  mkdir -p "$tmp/src/platform/x11"
  cp "$graph" "$tmp/src/layers.txt"
  echo '#include "core/text.h"' >"$tmp/src/words/w.cpp"
  echo '#include <QWidget>' >"$tmp/src/typing/qt/t.cpp"
  echo '#include "skins/qt/s.h"' >>"$tmp/src/typing/qt/t.cpp"
  echo '#include <X11/Xlib.h>' >"$tmp/src/platform/x11/x.cpp"
  echo '#include "platform/x11/x.h"' >"$tmp/src/platform/qt/p.cpp"
  mkdir -p "$tmp/src/tests/ui" "$tmp/src/tests/support" "$tmp/src/tests/e2e"
  echo '#include <QWidget>' >"$tmp/src/tests/ui/u_test.cpp"
  echo '#include "typing/qt/t.h"' >"$tmp/src/tests/words/w_test.cpp"
  echo '#include "core/text.h"' >"$tmp/src/tests/support/s.cpp"
  echo 'true' >"$tmp/src/tests/e2e/test_x.sh"
}

expect() {  # expect <0|1|2> <what> [file line...]
  local want=$1 what=$2; shift 2
  if [ "${keep_tree:-}" != 1 ]; then tree; fi
  if [ $# -gt 0 ]; then mkdir -p "$(dirname "$tmp/src/$1")"; echo "$2" >>"$tmp/src/$1"; fi
  local rc=0
  python3 "$check" "$tmp/src" >"$tmp/out" 2>&1 || rc=$?
  if [ "$rc" -ne "$want" ]; then
    echo "FAIL: $what: exit $rc, wanted $want"; cat "$tmp/out"; failed=1
  elif [ "$want" -eq 1 ] && ! grep -q "^$1:" "$tmp/out"; then
    echo "FAIL: $what: the file is not named"; cat "$tmp/out"; failed=1
  fi
}

expect 0 "a tree that keeps to the layers"
expect 1 "Qt in logic" words/w.cpp '#include <QString>'
expect 1 "X11 in logic" core/c.cpp '#include <X11/Xlib.h>'
expect 1 "xcb in a window" tray/qt/t.cpp '#include <xcb/xcb.h>'
expect 1 "a window includes X11 code" tray/qt/t.cpp '#include "platform/x11/x.h"'
expect 1 "logic includes a window" review/r.cpp '#include "review/qt/r.h"'
expect 1 "a lower folder includes a higher one" skins/qt/s.cpp '#include "typing/qt/t.h"'
expect 1 "a sibling" tray/t.cpp '#include "skins/skin_choice.h"'
expect 1 "Qt in X11 code" platform/x11/y.cpp '#include <QObject>'
# Tests of a folder that has no line, which no test binary would build.
expect 1 "tests of a folder not in the graph" tests/sound/s_test.cpp '#include "core/text.h"'

# The graph is the tree's: a folder built on a sibling may include it; a
# graph that is missing, malformed or names a folder without a line stops
# the check.
graph_case() {  # graph_case <want> <what> <sed expression on layers.txt> [file line]
  local want=$1 what=$2 edit=$3; shift 3
  tree
  sed -i "$edit" "$tmp/src/layers.txt"
  keep_tree=1 expect "$want" "$what" "$@"
}
graph_case 0 "the tree's graph lets tray build on skins" 's/^tray: platform$/tray: platform skins/' \
  tray/t.cpp '#include "skins/skin_choice.h"'
graph_case 1 "the tree's graph no longer lets typing include skins" 's/^typing: review skins$/typing: review/' \
  typing/t.cpp '#include "skins/skin_choice.h"'
graph_case 2 "a folder built on one without a line" 's/^tray: platform$/tray: platform sound/'
graph_case 2 "a line that is no layer line" 's/^tray: platform$/tray platform/'
graph_case 1 "tests of a folder whose line went" '/^tools: /d' tests/tools/t_test.cpp '#include "core/text.h"'
tree
rm "$tmp/src/layers.txt"
keep_tree=1 expect 2 "no layer graph"
exit $failed
