#!/usr/bin/env bash
# lxdb check at 10k, 100k and 500k synsets (time per synset, which stays flat
# when the check is linear), and lxdb export of the 500k database beside the
# check of the same database, runs interleaved.
#   bench/lxdb_scaling.sh BUILD_DIR [WORK_DIR] [RUNS]
# WORK_DIR keeps the synthetic databases between runs (default: a temporary
# directory). With CALLGRIND=1 the instructions of the check at 10k and 100k
# are counted too (valgrind), the figure that does not move with the load.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=bench/lib/setup.sh
source bench/lib/setup.sh
build=${1:?usage: bench/lxdb_scaling.sh BUILD_DIR [WORK_DIR] [RUNS]}
lxdb=$(cd "$build" && pwd)/lxdb
[ -x "$lxdb" ] || { echo "$bench_script: no lxdb in $build" >&2; exit 2; }
if [ -n "${2:-}" ]; then work=$2; mkdir -p "$work"; else bench_workdir; fi
runs=${3:-3}
bench_need "" /usr/bin/time
bench_machine

sizes=(10000 100000 500000)
for n in "${sizes[@]}"; do
  [ -f "$work/s$n/noun.idx" ] || "$lxdb" synth "$work/s$n" --synsets "$n" --seed 1 >/dev/null
done

# Seconds and peak resident kilobytes of one run, as "s kb".
measure() { /usr/bin/time -f "%e %M" "$@" 2>&1 >/dev/null | tail -n 1; }

declare -A best
note() {  # note KEY "s kb": keeps the fastest run
  local s=${2% *}
  if [ -z "${best[$1]:-}" ] || awk -v a="$s" -v b="${best[$1]% *}" 'BEGIN { exit !(a < b) }'; then best[$1]=$2; fi
}
for ((r = 0; r < runs; r++)); do
  for n in "${sizes[@]}"; do note "check$n" "$(measure "$lxdb" check "$work/s$n")"; done
  for f in jsonl csv ontolex; do note "$f" "$(measure "$lxdb" export "$work/s500000" --format "$f" -o "$work/out.$f")"; done
done

echo "lxdb check (best of $runs):"
for n in "${sizes[@]}"; do
  read -r s kb <<<"${best[check$n]}"
  awk -v n="$n" -v s="$s" -v kb="$kb" 'BEGIN { printf "  %7d synsets  %6.2f s  %6.2f us/synset  %7d KB\n", n, s, s * 1e6 / n, kb }'
done
read -r cs ckb <<<"${best[check500000]}"
echo "lxdb export of 500000 synsets beside lxdb check of the same database (best of $runs):"
for f in jsonl csv ontolex; do
  read -r s kb <<<"${best[$f]}"
  awk -v f="$f" -v s="$s" -v kb="$kb" -v c="$cs" 'BEGIN { printf "  %-8s %6.2f s  %5.2f x check  %7d KB\n", f, s, s / c, kb }'
done
if [ "${CALLGRIND:-0}" = 1 ]; then
  bench_need " (Debian package valgrind)" valgrind
  for n in 10000 100000; do
    ir=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$lxdb" check "$work/s$n" 2>&1 >/dev/null |
         sed -n 's/.*Collected : //p')
    awk -v n="$n" -v ir="$ir" 'BEGIN { printf "  check %7d synsets: %d instructions a synset\n", n, ir / n }'
  done
fi
