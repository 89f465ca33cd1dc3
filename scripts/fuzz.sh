#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
#   scripts/fuzz.sh [SECONDS_PER_TARGET]   (default 30)
# Fails on any crash, leak, sanitizer report or timeout.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLEXORA_BUILD_FUZZ=ON -DLEXORA_BUILD_TESTS=OFF -DLEXORA_BUILD_WIN=ON -DLEXORA_BUILD_WIN_QT=OFF \
  -DLEXORA_SANITIZE=address,undefined >/dev/null
cmake --build build-fuzz
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for target in fuzz_index_line fuzz_data_line fuzz_lines fuzz_decompile fuzz_binsearch fuzz_regexp fuzz_morph fuzz_lx_args \
    fuzz_entries fuzz_fulltext fuzz_win_text fuzz_win_session fuzz_server fuzz_taxonomy; do
  corpus=build-fuzz/corpus/$target
  mkdir -p "$corpus"
  cp -n fuzz/seeds/$target/* "$corpus"/ 2>/dev/null || true
  # Seeds from the sample database: a few real lines of each kind (read
  # without cutting a pipe short, which pipefail would count as a failure).
  case $target in
    fuzz_index_line) sed -n '21,40p' build-fuzz/dict/noun.idx | split -l 1 - "$corpus/idx_" ;;
    fuzz_lines) grep -a -m 10 '^0' build-fuzz/dict/noun.dat | sed 's/^/\x00/' | split -l 1 - "$corpus/dat_"
      sed -n '21,30p' build-fuzz/dict/noun.idx | sed 's/^/\x01/' | split -l 1 - "$corpus/idx_" ;;
    fuzz_decompile) grep -a -m 10 '^0' build-fuzz/dict/noun.dat | sed 's/^/\x05\x03/' | split -l 1 - "$corpus/dat_" ;;
    fuzz_data_line) grep -a -m 20 '^0' build-fuzz/dict/noun.dat | sed 's/^/\x01/' | split -l 1 - "$corpus/dat_" ;;
    fuzz_taxonomy) { printf '\x00'; head -c 3000 build-fuzz/dict/noun.dat; } > "$corpus/noun_head" ;;
  esac
  echo "== $target for ${seconds}s"
  (cd build-fuzz && "./$target" "corpus/$target" -max_total_time="$seconds" -timeout=20 \
     -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 2>"$target.log") \
    || { tail -n 60 "build-fuzz/$target.log"; echo "$target failed" >&2; exit 1; }
  grep -E '^stat::number_of_executed_units' "build-fuzz/$target.log" || true
done
echo "fuzzing passed"
