#!/usr/bin/env bash
# Debian packages the build and the tests need. Run as root it installs what
# is missing (waiting for another package manager to release the dpkg lock);
# otherwise it prints the apt-get line to run. Without root, missing optional
# parts only say what is left out: Qt leaves out lxwin, pybind11 the Python
# module, the test and benchmark tools the tests that drive them.
set -euo pipefail
REQUIRED=(cmake ninja-build g++ pkg-config googletest libgtest-dev libbenchmark-dev
          libboost-dev nlohmann-json3-dev libcli11-dev libutf8proc-dev zlib1g-dev libre2-dev libedit-dev)
declare -A OPTIONAL=(
  [qt6-base-dev]="lxwin (the window browser) is not built"
  [pybind11-dev]="the Python module is not built"
  [python3-dev]="the Python module is not built"
  [libbrotli-dev]="the server offers gzip but not br"
)
TOOLS=(clang libclang-rt-14-dev xvfb xauth valgrind fontconfig fonts-dejavu-core fonts-noto-mono
       python3-pytest python3-rdflib chromium chromium-driver python3-selenium
       wrk nginx-light lintian dpkg-dev file dict dictd ripgrep xclip bsdextrautils
       python3-jsonschema nodejs zsh fish)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep "install ok installed" >/dev/null; }

missing=()
for p in "${REQUIRED[@]}" "${!OPTIONAL[@]}" "${TOOLS[@]}"; do
  installed "$p" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt=(apt-get -o DPkg::Lock::Timeout=120)
  "${apt[@]}" update
  "${apt[@]}" install -y --no-install-recommends "${missing[@]}"
  exit 0
fi

hard=()
for p in "${REQUIRED[@]}"; do installed "$p" || hard+=("$p"); done
if [ ${#hard[@]} -gt 0 ]; then
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
declare -A said=()
for p in "${!OPTIONAL[@]}"; do
  if ! installed "$p" && [ -z "${said[${OPTIONAL[$p]}]:-}" ]; then
    echo "note: $p is missing: ${OPTIONAL[$p]}" >&2
    said[${OPTIONAL[$p]}]=1
  fi
done
echo "note: for everything (and every test), run: sudo apt-get install -y ${missing[*]}" >&2
exit 0
