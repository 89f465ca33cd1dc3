#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a fresh prefix, runs the packaged
# lx without LXSEARCHDIR, and builds the example program against the packaged
# library twice: through find_package and through pkg-config.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-pkg -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DLEXORA_BUILD_TESTS=OFF >/dev/null
cmake --build build-pkg
(cd build-pkg && cpack -G DEB >/dev/null)
deb=$(ls build-pkg/lexora_*.deb)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
usr="$work/root/usr"
libdir=$(dirname "$(find "$usr" -name 'liblexora.so' -print -quit)")

echo "== packaged lx, default database"
out=$(env -u LXSEARCHDIR "$usr/bin/lx" dog -synsn) || status=$?
printf '%s\n' "$out" | sed -n 1,5p
echo "$out" | grep "senses\? of dog" >/dev/null || { echo "packaged lx found no dog" >&2; exit 1; }
[ "${status:-0}" -gt 0 ] || { echo "packaged lx exit status ${status:-0}, expected a sense count" >&2; exit 1; }

echo "== example through find_package"
cmake -S examples/lookup -B "$work/find" -G Ninja -DCMAKE_PREFIX_PATH="$usr" >/dev/null
cmake --build "$work/find" >/dev/null
LD_LIBRARY_PATH="$libdir" LXSEARCHDIR="$usr/share/lexora/dict" "$work/find/lookup" dog | grep "of dog" >/dev/null

echo "== example through pkg-config"
pc=$(find "$usr" -name lexora.pc -print -quit)
flags=$(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --define-variable=prefix="$usr" --cflags --libs lexora)
# shellcheck disable=SC2086
c++ -std=c++20 examples/lookup/lookup.cpp -o "$work/lookup-pc" $flags
LD_LIBRARY_PATH="$libdir" LXSEARCHDIR="$usr/share/lexora/dict" "$work/lookup-pc" dog | grep "of dog" >/dev/null
echo "package check passed"
