#!/usr/bin/env bash
# Sets up, builds and starts Velmarind on the bundled word lists.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$root/build" -DVELMARIND_BENCHMARKS=OFF -DBUILD_TESTING=OFF
exec "$root/build/program/velmarind" "$@"
