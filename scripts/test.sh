#!/usr/bin/env bash
# Builds everything and runs the whole test suite.
#   scripts/test.sh             the normal build in build/
#   scripts/test.sh --sanitize  a separate AddressSanitizer + UBSan build in build-asan/
#   scripts/test.sh --tsan      a separate ThreadSanitizer build in build-tsan/ (the window's
#                               logic on its headless platform; the toolkit is not built for it)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build
args=(-DLEXORA_BUILD_BENCH=ON)  # the benchmarks are built (not run) with the suite
exclude=()
if [ "${1:-}" = "--sanitize" ]; then
  dir=build-asan
  args=(-DLEXORA_SANITIZE=address,undefined -DCMAKE_BUILD_TYPE=Debug)
elif [ "${1:-}" = "--tsan" ]; then
  dir=build-tsan
  args=(-DLEXORA_SANITIZE=thread -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLEXORA_BUILD_WIN=ON
        -DLEXORA_BUILD_WIN_QT=OFF)
  # ThreadSanitizer takes over signal delivery: the tests that raise and catch
  # SIGBUS in a mapping, or interrupt a running lxdb, do not run under it.
  exclude=(-E 'MappedFileTest\.(Shrunk|Guards|Unguarded)|LxdbInterrupt')
fi
scripts/deps.sh
cmake -S . -B "$dir" -G Ninja "${args[@]}" >/dev/null
cmake --build "$dir"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" "${exclude[@]}"
