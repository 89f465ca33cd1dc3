#!/usr/bin/env bash
# Builds the Debian packages and checks them with lintian (any error fails);
# unpacks them into a fresh root and installs the build into a --prefix, and in
# each runs the packaged lx and the example program built against the library
# (through find_package and through pkg-config) without LXSEARCHDIR; then the
# same after moving the prefix.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
cmake -S . -B build-pkg -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DLEXORA_BUILD_TESTS=OFF >/dev/null
cmake --build build-pkg
rm -f build-pkg/*.deb
(cd build-pkg && cpack -G DEB >/dev/null)
debs=(build-pkg/*.deb)

echo "== lintian"
lintian_out=$(lintian --fail-on error "${debs[@]}" 2>&1) \
  || { printf '%s\n' "$lintian_out"; echo "lintian found errors" >&2; exit 1; }
printf '%s\n' "$lintian_out" | grep -v "^running with root privileges" || true

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$work/root"; done
cmake --install build-pkg --prefix "$work/prefix" >/dev/null

# check_prefix NAME USR: lx and both consumer builds under USR, no LXSEARCHDIR.
check_prefix() {
  local name=$1 usr=$2 out status=0
  echo "== $name: packaged lx, default database"
  out=$(env -u LXSEARCHDIR "$usr/bin/lx" dog -synsn) || status=$?
  printf '%s\n' "$out" | sed -n 1,3p
  grep "senses\? of dog" <<<"$out" >/dev/null || { echo "$name: lx found no dog" >&2; exit 1; }
  [ "$status" -gt 0 ] || { echo "$name: lx exit status $status, expected a sense count" >&2; exit 1; }

  echo "== $name: packaged lexora, default database"
  out=$(env -u LXSEARCHDIR "$usr/bin/lexora" define dog) \
    || { echo "$name: lexora define dog failed" >&2; exit 1; }
  grep "^dog noun" <<<"$out" >/dev/null || { echo "$name: lexora found no dog" >&2; exit 1; }

  echo "== $name: packaged lexora serve answers and stops on SIGTERM"
  local serve_out=$work/serve-$RANDOM port
  env -u LXSEARCHDIR "$usr/bin/lexora" serve --http 127.0.0.1:0 --threads 2 >"$serve_out" 2>&1 &
  local serve_pid=$!
  for _ in $(seq 100); do grep -q "serving http" "$serve_out" && break; sleep 0.05; done
  port=$(sed -n 's|.*http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$serve_out")
  /usr/bin/python3 -c 'import sys, urllib.request; print(urllib.request.urlopen(sys.argv[1]).read().decode())' \
      "http://127.0.0.1:$port/v1/define?word=dog" | grep '"lemma": "dog"' >/dev/null \
    || { cat "$serve_out"; kill "$serve_pid"; echo "$name: lexora serve found no dog" >&2; exit 1; }
  kill -TERM "$serve_pid"
  wait "$serve_pid" || { echo "$name: lexora serve did not stop with status 0" >&2; exit 1; }

  echo "== $name: example through find_package"
  rm -rf "$work/find"
  cmake -S "$src/examples/lookup" -B "$work/find" -G Ninja -DCMAKE_PREFIX_PATH="$usr" >/dev/null
  cmake --build "$work/find" >/dev/null
  env -u LXSEARCHDIR "$work/find/lookup" dog | grep "of dog" >/dev/null \
    || { echo "$name: find_package consumer found no dog" >&2; exit 1; }

  echo "== $name: example through pkg-config"
  local pc flags
  pc=$(dirname "$(find "$usr" -name lexora.pc -print -quit)")
  flags=$(PKG_CONFIG_PATH=$pc pkg-config --cflags --libs lexora)
  rpath=$(PKG_CONFIG_PATH=$pc pkg-config --variable=libdir lexora)
  # shellcheck disable=SC2086
  c++ -std=c++20 "$src/examples/lookup/lookup.cpp" -o "$work/lookup-pc" $flags -Wl,-rpath,"$rpath"
  env -u LXSEARCHDIR "$work/lookup-pc" dog | grep "of dog" >/dev/null \
    || { echo "$name: pkg-config consumer found no dog" >&2; exit 1; }
}
echo "== the service unit"
unit=$work/root/usr/lib/systemd/system/lexora-serve.service
grep -q '^ExecStart=/usr/bin/lexora serve ' "$unit" && grep -q '^DynamicUser=yes' "$unit" \
  || { echo "lexora-serve.service missing or wrong" >&2; exit 1; }
check_prefix "unpacked packages" "$work/root/usr"
check_prefix "install prefix" "$work/prefix"
mv "$work/prefix" "$work/moved"
check_prefix "moved prefix" "$work/moved"
echo "package check passed"
