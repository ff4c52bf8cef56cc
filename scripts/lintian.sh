#!/usr/bin/env bash
# Checks the Debian package with lintian: no error and no warning that the
# package does not override with its reason (debian/velmarind.lintian-overrides,
# installed with the package). Builds the package first when none is given.
#   scripts/lintian.sh [package.deb]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deb=${1:-}
if [ -z "$deb" ]; then
  deb=$(bash "$root/scripts/package.sh" | tail -n1)
fi
# --fail-on warning: a warning that is not overridden fails the check; an
# override without its reason comment is reported as a warning too.
lintian --fail-on error,warning --display-level '>=warning' "$deb"
echo "lintian: $(basename "$deb") passes"
