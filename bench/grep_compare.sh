#!/bin/sh
# Compares `lx WORD -grepn` with the equivalent shell pipeline
#   cut -d' ' -f1 noun.idx | tr '_' ' ' | grep -E '(^WORD)|(WORD[ ]*$)|([- ]+WORD[- ]+)'
# on a production-scale database: the lemmas listed must be identical, and
# the times are shown side by side (with hyperfine when it is installed).
#
# usage: bench/grep_compare.sh BUILD_DIR [DB_DIR] [WORD ...]
#   BUILD_DIR  a build tree holding lx and lxdb (best configured as Release)
#   DB_DIR     database to search; made with `lxdb synth` when it does not exist
#              (default: a directory under the system's temporary directory)
#   WORD       search strings (default: a few short strings of the synthetic
#              vocabulary)
set -eu

build=${1:?usage: grep_compare.sh BUILD_DIR [DB_DIR] [WORD ...]}
shift
db=${1:-${TMPDIR:-/tmp}/lexora-grep-compare-db}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] || set -- kou lil zu a

lx=$build/lx
lxdb=$build/lxdb
[ -x "$lx" ] && [ -x "$lxdb" ] || { echo "no lx or lxdb in $build" >&2; exit 2; }
if [ ! -f "$db/noun.idx" ]; then
  echo "making a synthetic database in $db"
  "$lxdb" synth "$db" --seed 1 >/dev/null
fi
idx=$db/noun.idx
echo "index: $idx, $(wc -l <"$idx") lines, $(wc -c <"$idx") bytes"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

pipeline() {
  cut -d' ' -f1 "$idx" | tr '_' ' ' | grep -E "(^$1)|($1[ ]*\$)|([- ]+$1[- ]+)" || true
}

# Mean wall time of a command in milliseconds, over 30 runs.
mean_ms() {
  start=$(date +%s%N)
  i=0
  while [ $i -lt 30 ]; do
    sh -c "$1" >/dev/null 2>&1
    i=$((i + 1))
  done
  echo $(( ($(date +%s%N) - start) / 30000000 ))
}

status=0
for w in "$@"; do
  # lx writes a title line, then each lemma after a tab; a report that grew
  # too large is replaced by one line and cannot be compared.
  LXSEARCHDIR=$db "$lx" "$w" -grepn | tail -n +2 | sed 's/^\t//' >"$work/lx"
  pipeline "$w" >"$work/grep"
  if grep -q '^Search too large' "$work/lx"; then
    verdict="report too large for lx ($(wc -l <"$work/grep") lemmas), not compared"
  elif cmp -s "$work/lx" "$work/grep"; then
    verdict="identical ($(wc -l <"$work/grep") lemmas)"
  else
    verdict="DIFFERENT"
    status=1
    diff "$work/lx" "$work/grep" | head -5
  fi
  echo "$w: $verdict"
  lxcmd="LXSEARCHDIR='$db' '$lx' '$w' -grepn"
  pipecmd="cut -d' ' -f1 '$idx' | tr '_' ' ' | grep -E '(^$w)|($w[ ]*\$)|([- ]+$w[- ]+)'"
  if command -v hyperfine >/dev/null 2>&1; then
    hyperfine --warmup 3 --runs 30 --style basic -n "lx $w -grepn" "$lxcmd" -n "pipeline $w" "$pipecmd" 2>&1 |
      grep -E '^(Benchmark|  Time)'
  else
    echo "  lx: $(mean_ms "$lxcmd") ms   pipeline: $(mean_ms "$pipecmd") ms"
  fi
done
exit $status
