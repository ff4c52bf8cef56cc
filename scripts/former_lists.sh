#!/usr/bin/env bash
# Writes resources/former-lists.sha256: the SHA-256 of every version of the
# bundled word files in the history, built from each version of their
# sources the way the build makes them. A user's folder made by a version
# that kept no record of what it copied (dat/Velmarind.shipped) holds
# untouched copies exactly when their hash is listed here, and only those
# are replaced by newer shipped lists.
#   scripts/former_lists.sh <velmarind-words executable>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tool=$(realpath "$1")
out="$root/resources/former-lists.sha256"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$root"
# "source|word file" pairs, as resources/CMakeLists.txt lists them.
pairs=$(sed -n 's/^ *"\([a-z0-9_]*\)|\([A-Za-z0-9_.]*\)".*/\1|\2/p' resources/CMakeLists.txt)
[ -n "$pairs" ] || { echo "no word lists found in resources/CMakeLists.txt" >&2; exit 1; }
{
  for commit in $(git log --format=%H -- resources/wordlists); do
    for pair in $pairs; do
      src=${pair%|*} name=${pair#*|}
      git show "$commit:resources/wordlists/$src.tsv" >"$tmp/$src.tsv" 2>/dev/null || continue
      # Sources with a "number" column carry each entry's number; older
      # ones were numbered in order.
      columns=(--header)
      if [ "$(head -n1 "$tmp/$src.tsv" | cut -f1)" = number ]; then
        columns+=(--number-column 1 --word-column 2 --reading-column 3 --note-column 4 --pos-column 5)
      fi
      case $name in
        *.dat)
          "$tool" import "${columns[@]}" --input "$tmp/$src.tsv" --output "$tmp/plain.txt" >/dev/null 2>&1
          "$tool" scramble --input "$tmp/plain.txt" --output "$tmp/$name" >/dev/null 2>&1 ;;
        *) "$tool" import "${columns[@]}" --input "$tmp/$src.tsv" --output "$tmp/$name" >/dev/null 2>&1 ;;
      esac
      (cd "$tmp" && sha256sum "$name")
      rm -f "$tmp/$name" "$tmp/plain.txt"
    done
  done
} | sort -u -k2,2 -k1,1 >"$out"
echo "$(wc -l <"$out") word files in $out"
