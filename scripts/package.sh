#!/usr/bin/env bash
# Builds the Debian package: sets up, builds a release into build-package/
# and runs CPack's DEB generator over the install rules. The package's
# dependencies are found from the binaries (dpkg-shlibdeps).
#   scripts/package.sh [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build-package}
bash "$root/scripts/setup.sh" --package
# Debian's hardening flags, as a package build gets them from dpkg-buildflags.
export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
export LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DVELMARIND_BENCHMARKS=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target velmarind velmarind-words velmarind_program_data velmarind_manual_pages velmarind_changelog
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$dir"/velmarind_*.deb
