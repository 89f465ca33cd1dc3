#!/usr/bin/env bash
# scripts/deps.sh against stub package tools: which packages count as missing,
# what a user without root is told, and that root waits for the dpkg lock.
set -euo pipefail
deps=$(cd "$(dirname "$0")/../.." && pwd)/scripts/deps.sh
stub=$(mktemp -d)
trap 'rm -rf "$stub"' EXIT
cat > "$stub/dpkg-query" <<'STUB'
#!/bin/sh
pkg=$3
for m in $MISSING; do [ "$m" = "$pkg" ] && exit 1; done
printf 'install ok installed'
STUB
cat > "$stub/id" <<'STUB'
#!/bin/sh
echo "$FAKE_UID"
STUB
cat > "$stub/apt-get" <<'STUB'
#!/bin/sh
echo "apt-get $*" >> "$APT_LOG"
STUB
chmod +x "$stub"/*
export PATH="$stub:$PATH" APT_LOG="$stub/apt.log"
fail=0
check() {  # NAME UID MISSING EXPECTED_STATUS PATTERN_IN_OUTPUT
  local status=0 out
  out=$(FAKE_UID=$2 MISSING=$3 bash "$deps" 2>&1) || status=$?
  if [ "$status" -ne "$4" ] || ! grep -q -- "$5" <<<"$out"; then
    echo "FAIL $1: status $status, output: $out"; fail=1
  else
    echo "ok   $1"
  fi
}
check "user lacking only Qt builds the rest" 1000 "qt6-base-dev" 0 "lxwin (the window browser) is not built"
check "user lacking a compiler is stopped"   1000 "g++ qt6-base-dev" 1 "sudo apt-get install -y .*g++"
check "user lacking a test tool is told"     1000 "wrk" 0 "apt-get install -y wrk"
: > "$APT_LOG"
check "root installs and waits for the lock" 0 "wrk" 0 ""
grep -q "apt-get -o DPkg::Lock::Timeout=120 install -y --no-install-recommends wrk" "$APT_LOG" \
  || { echo "FAIL root install line: $(cat "$APT_LOG")"; fail=1; }
check "nothing missing says nothing"         1000 "" 0 ""
exit $fail
