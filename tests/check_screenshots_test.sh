#!/usr/bin/env bash
# The screenshot check passes a small tree whose pictures and listing agree
# with its bundled list and settings, and fails, saying why, on each fault:
# a one-colour picture, a picture changed after it was listed, a count or a
# setting that differs from what ships, a picture not listed.
#   tests/check_screenshots_test.sh <check_screenshots.py>
set -euo pipefail
if [ $# -ne 1 ]; then echo "usage: $0 <check_screenshots.py>" >&2; exit 2; fi
check=$(realpath "$1")
tmp=$(mktemp -d /tmp/velmarind-shots.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
failed=0
IM=${IM:-convert-im6.q16}

tree() {  # a tree that agrees with itself
  rm -rf "$tmp/src"
  mkdir -p "$tmp/src/docs/screenshots" "$tmp/src/resources/wordlists" "$tmp/src/resources/dat"
  printf 'set(VELMARIND_WORDLISTS\n  "ja_n5|JapaneseN5.txt")\n' >"$tmp/src/resources/CMakeLists.txt"
  printf 'word\treading\tnote\tpos\nねこ\tneko\t猫\t名\n\nいぬ\tinu\t狗\t名\n' >"$tmp/src/resources/wordlists/ja_n5.tsv"
  printf '[Setting]\nTime1=5\nTime2=5\nMaxWord=30\nFlag1=3\nFlag2=28\n[Word]\nCount=1\n' >"$tmp/src/resources/dat/Velmarind.ini"
  "$IM" -size 8x8 gradient:white-blue "$tmp/src/docs/screenshots/main.png"
  listing
}
listing() {
  {
    echo "picture main.png $(sha256sum <"$tmp/src/docs/screenshots/main.png" | cut -d' ' -f1)"
    echo "entries JapaneseN5.txt 2"
    for kv in Time1=5 Time2=5 MaxWord=30 Flag1=3 Flag2=28; do echo "setting ${kv%=*} ${kv#*=}"; done
  } >"$tmp/src/docs/screenshots/made-with.txt"
}

expect() {  # expect <0|1> <what> <text in the message> [change...]
  local want=$1 what=$2 says=$3; shift 3
  tree
  if [ $# -gt 0 ]; then eval "$*"; fi
  local rc=0
  python3 "$check" "$tmp/src" >"$tmp/out" 2>&1 || rc=$?
  if [ "$rc" -ne "$want" ] || { [ -n "$says" ] && ! grep -q -- "$says" "$tmp/out"; }; then
    echo "FAIL: $what: exit $rc, wanted $want with '$says'"; cat "$tmp/out"; failed=1
  else
    echo "ok: $what"
  fi
}

cd "$tmp"
expect 0 "pictures that agree with what ships" ""
expect 1 "a one-colour picture" "main.png is of one colour" \
  '"$IM" -size 8x8 xc:black "$tmp/src/docs/screenshots/main.png"; listing'
expect 1 "a picture changed after it was made" "not the picture" \
  '"$IM" -size 8x8 gradient:red-blue "$tmp/src/docs/screenshots/main.png"'
expect 1 "a count that is not the bundled list's" "show 2 entries of JapaneseN5.txt; the bundled list has 3" \
  'printf "x\ty\tz\t名\n" >>"$tmp/src/resources/wordlists/ja_n5.tsv"'
expect 1 "a wait that is not the shipped one" "Time1=2; the shipped settings have 5" \
  'sed -i "s/^setting Time1 5/setting Time1 2/" "$tmp/src/docs/screenshots/made-with.txt"'
expect 1 "a picture not listed" "made-with.txt lists" \
  'cp "$tmp/src/docs/screenshots/main.png" "$tmp/src/docs/screenshots/extra.png"'
expect 1 "no listing" "made-with.txt is missing" 'rm "$tmp/src/docs/screenshots/made-with.txt"'
exit $failed
