#!/usr/bin/env bash
# Builds the Debian packages (scripts/package.sh) and checks them with lintian
# (any error fails, and so does any hardening tag); checks that every ELF file
# was linked with relro and bindnow; unpacks them into a fresh root and
# installs the build into a --prefix, and in each runs the packaged lx,
# lexora and lexora serve, the Python module, and the example program built
# against the library (through find_package, through pkg-config, and linked
# statically into the prefix's bin/) without LXSEARCHDIR; then the same after
# moving the prefix. Run as root on a machine without the packages, it also
# installs them, uses the Python module there, and checks that purging them
# leaves no file behind (LEXORA_PACKAGE_INSTALL=0 skips that).
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
scripts/package.sh build-pkg >/dev/null
debs=(build-pkg/*.deb)

echo "== lintian"
lintian_out=$(lintian --fail-on error "${debs[@]}" 2>&1) \
  || { printf '%s\n' "$lintian_out"; echo "lintian found errors" >&2; exit 1; }
printf '%s\n' "$lintian_out" | grep -v "^running with root privileges" || true
hardening=$(lintian -I "${debs[@]}" 2>&1 | grep ': hardening-' || true)
[ -z "$hardening" ] || { printf '%s\n' "$hardening"; echo "lintian found hardening tags" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$work/root"; done

echo "== hardening: relro and bindnow on every ELF file (lintian looks at the fortified calls)"
while IFS= read -r f; do
  file -b "$f" | grep -q '^ELF' || continue
  readelf -lW "$f" | grep -q GNU_RELRO || { echo "$f: no relro" >&2; exit 1; }
  readelf -dW "$f" | grep -Eq 'BIND_NOW|FLAGS.*NOW' || { echo "$f: no bindnow" >&2; exit 1; }
done < <(find "$work/root" -type f \( -perm -u+x -o -name '*.so*' \))

install_out=$(cmake --install build-pkg --prefix "$work/prefix")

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

  echo "== $name: the Python module, default database"
  local site
  site=$(find "$usr" -name __init__.py -path '*/lexora/__init__.py' -printf '%h\n' | xargs dirname)
  env -u LXSEARCHDIR PYTHONPATH="$site" PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -c \
      'import lexora; assert lexora.open().define("dog")[0].lemma == "dog"' \
    || { echo "$name: the Python module found no dog" >&2; exit 1; }

  echo "== $name: example linked statically, in the prefix"
  env -u LXSEARCHDIR "$usr/bin/lookup-static" dog | grep "of dog" >/dev/null \
    || { echo "$name: static consumer found no dog" >&2; exit 1; }

  echo "== $name: examples through find_package"
  rm -rf "$work/find" "$work/find-define"
  cmake -S "$src/examples/lookup" -B "$work/find" -G Ninja -DCMAKE_PREFIX_PATH="$usr" >/dev/null
  cmake --build "$work/find" >/dev/null
  env -u LXSEARCHDIR "$work/find/lookup" dog | grep "of dog" >/dev/null \
    || { echo "$name: find_package consumer found no dog" >&2; exit 1; }
  cmake -S "$src/examples/define" -B "$work/find-define" -G Ninja -DCMAKE_PREFIX_PATH="$usr" >/dev/null
  cmake --build "$work/find-define" >/dev/null
  env -u LXSEARCHDIR "$work/find-define/define" dog | grep "^dog (noun)" >/dev/null \
    || { echo "$name: find_package session consumer found no dog" >&2; exit 1; }

  echo "== $name: example through pkg-config"
  local pc flags
  pc=$(dirname "$(find "$usr" -name lexora.pc -print -quit)")
  flags=$(PKG_CONFIG_PATH=$pc pkg-config --cflags --libs lexora)
  rpath=$(PKG_CONFIG_PATH=$pc pkg-config --variable=libdir lexora)
  # shellcheck disable=SC2086
  c++ -std=c++20 "$src/examples/lookup/lookup.cpp" -o "$work/lookup-pc" $flags -Wl,-rpath,"$rpath"
  env -u LXSEARCHDIR "$work/lookup-pc" dog | grep "of dog" >/dev/null \
    || { echo "$name: pkg-config consumer found no dog" >&2; exit 1; }
  # shellcheck disable=SC2086
  c++ -std=c++20 "$src/examples/define/define.cpp" -o "$work/define-pc" $flags -Wl,-rpath,"$rpath"
  env -u LXSEARCHDIR "$work/define-pc" dog | grep "^dog (noun)" >/dev/null \
    || { echo "$name: pkg-config session consumer found no dog" >&2; exit 1; }
}
echo "== the service units and the options file"
unit=$work/root/usr/lib/systemd/system/lexora-serve.service
grep -q '^ExecStart=/usr/bin/lexora serve ' "$unit" && grep -q '^DynamicUser=yes' "$unit" \
    && grep -q '^EnvironmentFile=-/etc/default/lexora-serve$' "$unit" \
  || { echo "lexora-serve.service missing or wrong" >&2; exit 1; }
[ -f "$work/root/etc/default/lexora-serve" ] && ! grep -qv '^#\|^$' "$work/root/etc/default/lexora-serve" \
  || { echo "/etc/default/lexora-serve missing or not all comments" >&2; exit 1; }
dpkg-deb -e build-pkg/lexora_*.deb "$work/control-lexora"
grep -qx /etc/default/lexora-serve "$work/control-lexora/conffiles" \
  || { echo "/etc/default/lexora-serve is not a conffile" >&2; exit 1; }
unit=$work/prefix/lib/systemd/system/lexora-serve.service
grep -q "^ExecStart=$work/prefix/bin/lexora serve " "$unit" \
    && grep -q "^EnvironmentFile=-$work/prefix/etc/default/lexora-serve\$" "$unit" \
    && [ -f "$work/prefix/etc/default/lexora-serve" ] \
  || { echo "the prefix install's unit does not name the prefix" >&2; cat "$unit" >&2; exit 1; }
# Debian's python3 does not look in this prefix: the install says what to set.
prefix_site=$(find "$work/prefix" -name __init__.py -path '*/lexora/__init__.py' -printf '%h\n' | xargs dirname)
grep -q "PYTHONPATH=$prefix_site" <<<"$install_out" \
  || { echo "the prefix install does not name the PYTHONPATH to use" >&2; exit 1; }

# The example program, linked statically against the library, put into the
# prefix's bin/ (so that moving the prefix moves it too).
static_lookup() {
  local usr=$1 lib
  lib=$(find "$usr" -name liblexora.a -print -quit)
  c++ -std=c++20 -I"$usr/include" "$src/examples/lookup/lookup.cpp" "$lib" -lutf8proc -o "$usr/bin/lookup-static"
}
static_lookup "$work/root/usr"
static_lookup "$work/prefix"

check_prefix "unpacked packages" "$work/root/usr"
check_prefix "install prefix" "$work/prefix"
mv "$work/prefix" "$work/moved"
check_prefix "moved prefix" "$work/moved"

installed_any() { dpkg-query -W -f='${Status}\n' "$@" 2>/dev/null | grep -q "install ok installed"; }
packages=()
for deb in "${debs[@]}"; do packages+=("$(dpkg-deb -f "$deb" Package)"); done
if [ "$(id -u)" -eq 0 ] && [ "${LEXORA_PACKAGE_INSTALL:-1}" != 0 ] && ! installed_any "${packages[@]}"; then
  echo "== installed packages: the Python module, then purge leaves nothing behind"
  files=$work/files
  for deb in "${debs[@]}"; do dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >>"$files"; done
  trap 'dpkg --purge "${packages[@]}" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
  dpkg -i "${debs[@]}" >/dev/null
  env -u LXSEARCHDIR -u PYTHONPATH /usr/bin/python3 -c \
      'import lexora; assert lexora.open().define("dog")' \
    || { echo "installed python3-lexora found no dog" >&2; exit 1; }
  dpkg --purge "${packages[@]}" >/dev/null
  left=()
  while IFS= read -r f; do
    case $f in */) f=${f%/}; [ -d "$f" ] && [ -n "$(ls -A "$f" 2>/dev/null)" ] || continue ;; esac
    [ -e "$f" ] || continue
    # Directories the system holds anyway.
    [ -d "$f" ] && dpkg -S "$f" >/dev/null 2>&1 && continue
    left+=("$f")
  done < <(sort -u "$files")
  for d in /usr/lib/python3/dist-packages/lexora /usr/share/lexora /etc/default/lexora-serve; do
    [ -e "$d" ] && left+=("$d")
  done
  [ ${#left[@]} -eq 0 ] || { printf 'left behind: %s\n' "${left[@]}" >&2; exit 1; }
fi
echo "package check passed"
