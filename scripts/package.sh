#!/usr/bin/env bash
# Builds the Debian packages in build-pkg/ (or the directory given): an
# optimised build with Debian's build flags (dpkg-buildflags, every hardening
# feature: fortified functions, stack protector, relro, bindnow, PIE), the
# prefix /usr, then one package per install component (cpack -G DEB).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build-pkg}
export DEB_BUILD_MAINT_OPTIONS=${DEB_BUILD_MAINT_OPTIONS:-hardening=+all}
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DLEXORA_BUILD_TESTS=OFF -DLEXORA_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$out" ${LEXORA_JOBS:+-j "$LEXORA_JOBS"}
rm -f "$out"/*.deb
(cd "$out" && cpack -G DEB >/dev/null)
ls "$out"/*.deb
