#!/usr/bin/env bash
# Installs what is missing, then configures and builds everything into build/.
# Extra arguments go to cmake.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
win=ON
dpkg-query -W -f='${Status}' qt6-base-dev 2>/dev/null | grep "install ok installed" >/dev/null || win=OFF
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLEXORA_BUILD_WIN="$win" "$@" >/dev/null
cmake --build build
