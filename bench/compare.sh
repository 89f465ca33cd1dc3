#!/bin/sh
# Times one whole lookup by lx beside the same lookup by look(1) in the noun
# index, and prints the ratio of their medians (or means, without hyperfine).
#
# usage: bench/compare.sh [BUILD_DIR [DICT_DIR [WORD]]]
#   BUILD_DIR  build tree holding lx (default: build)
#   DICT_DIR   database directory (default: BUILD_DIR/dict)
#   WORD       word to look up (default: the key of the middle line of noun.idx)
#   RUNS       environment: runs per command (default 300)
set -eu

BUILD=${1:-build}
DICT=${2:-$BUILD/dict}
WORD=${3:-}
RUNS=${RUNS:-300}

if ! command -v look >/dev/null 2>&1; then
  echo "look(1) is missing; installing bsdextrautils" >&2
  apt-get install -y bsdextrautils >/dev/null
fi
[ -x "$BUILD/lx" ] || { echo "compare.sh: no program $BUILD/lx" >&2; exit 1; }
[ -f "$DICT/noun.idx" ] || { echo "compare.sh: no $DICT/noun.idx" >&2; exit 1; }

if [ -z "$WORD" ]; then
  keyed=$(grep -vc '^ ' "$DICT/noun.idx")
  WORD=$(grep -v '^ ' "$DICT/noun.idx" | sed -n "$((keyed / 2 + 1))p" | cut -d' ' -f1)
fi
echo "word: $WORD   database: $DICT ($(wc -c <"$DICT/noun.idx") bytes of noun index)"

LX="env LXSEARCHDIR=$DICT $BUILD/lx $WORD -synsn"
LOOK="look $WORD $DICT/noun.idx"

if command -v hyperfine >/dev/null 2>&1; then
  csv=$(mktemp)
  trap 'rm -f "$csv"' EXIT
  # lx exits with its sense count, look with 1 when nothing is found.
  hyperfine -N -i --warmup 20 --runs "$RUNS" --export-csv "$csv" "$LX" "$LOOK"
  awk -F, 'NR == 2 { lx = $4 } NR == 3 { look = $4 }
           END { printf "median lx %.3f ms, look %.3f ms, ratio lx/look %.2f\n",
                        lx * 1000, look * 1000, lx / look }' "$csv"
else
  time_runs() {
    start=$(date +%s%N)
    i=0
    while [ "$i" -lt "$RUNS" ]; do
      $1 >/dev/null 2>&1 || true
      i=$((i + 1))
    done
    end=$(date +%s%N)
    echo $(((end - start) / RUNS))
  }
  lx_ns=$(time_runs "$LX")
  look_ns=$(time_runs "$LOOK")
  awk -v a="$lx_ns" -v b="$look_ns" 'BEGIN {
    printf "mean lx %.3f ms, look %.3f ms, ratio lx/look %.2f\n", a / 1e6, b / 1e6, a / b }'
fi
