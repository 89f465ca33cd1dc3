#!/usr/bin/env bash
# Debian packages the build needs. Run as root it installs what is missing;
# otherwise it prints the apt-get line to run.
set -euo pipefail
PACKAGES=(cmake ninja-build g++ clang libclang-rt-14-dev googletest libgtest-dev
          libbenchmark-dev qt6-base-dev xvfb xauth valgrind pkg-config
          fontconfig fonts-dejavu-core fonts-noto-mono
          libboost-dev nlohmann-json3-dev libcli11-dev
          pybind11-dev python3-dev python3-pytest
          chromium chromium-driver python3-selenium
          wrk nginx-light lintian dict ripgrep xclip)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep "install ok installed" >/dev/null || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
else
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
