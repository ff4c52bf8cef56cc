#!/usr/bin/env bash
# The libraries that only an import or the review store needs (libzip,
# SQLite) are loaded when first used, never at the program's start: the
# executables do not name them.
#   startup_libraries.sh <executable>...
set -euo pipefail
status=0
for exe in "$@"; do
  needed=$(readelf -d "$exe" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  [ -n "$needed" ] || { echo "FAIL: $exe names no library at all (not a dynamic executable?)"; status=1; continue; }
  for lib in libzip.so libsqlite3.so; do
    if grep -q "^$lib" <<<"$needed"; then
      echo "FAIL: $exe loads $lib at its start"
      status=1
    fi
  done
done
[ "$status" = 0 ] && echo "ok: $* load neither libzip nor SQLite at the start"
exit "$status"
