#!/usr/bin/env bash
# Runs lx under valgrind over every search option on the sample database:
# fails on any leak or invalid access.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
opts=$(sed -n 's/^    {"\(-[a-z]*\)", .*/\1/p' cli/lxcommand.cpp lib/session/runlx.cpp)
[ -n "$opts" ] || { echo "no options found" >&2; exit 1; }
run() {
  # lx's own status carries a count; only valgrind's 99 is a failure.
  local status=0
  LXSEARCHDIR="$build/dict" valgrind --quiet --leak-check=full \
    --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible \
    --error-exitcode=99 "$build/lx" "$@" >/dev/null || status=$?
  [ "$status" -ne 99 ] || { echo "valgrind found a problem with: lx $*" >&2; exit 1; }
}
for word in dog wet go dogs; do
  # shellcheck disable=SC2086
  run "$word" -g $opts
  run "$word"
done
echo "valgrind check passed"
