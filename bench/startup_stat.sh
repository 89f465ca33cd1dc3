#!/usr/bin/env bash
# Start-up of lx beside look, measured with perf stat on one pinned core:
# `lx WORD -synsn` and `lx WORD` (the availability summary) against
# `look WORD noun.idx`, in ROUNDS alternated rounds of RUNS runs each. Prints
# (with VERBOSE set) every round's mean task-clock and wall time, then per command the median of
# the rounds and its ratio to look, and the system calls of one run of each.
#
# usage: bench/startup_stat.sh [BUILD_DIR [DB_DIR]]
#   BUILD_DIR  build tree holding lx and lxdb (default: build)
#   DB_DIR     database; made with `lxdb synth DB_DIR --seed 1` when missing
#              (default: a directory under the system's temporary directory)
#   RUNS       environment: runs per round (default 20)
#   ROUNDS     environment: rounds per command (default 25)
#   CPU        environment: the core to pin to (default the last one)
#   BASELINE   environment: another lx binary, measured in the same rounds
#   DEFINE     environment: the word of the `lexora define WORD` and
#              `lx WORD -synsn` pair, measured in the same rounds when the
#              build holds lexora (default dog)
# Needs perf, strace, taskset and look.
set -euo pipefail

# shellcheck source=lib/setup.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/setup.sh"
runs=${RUNS:-20}
rounds=${ROUNDS:-25}
cpu=${CPU:-$(($(nproc) - 1))}
bench_need "" perf strace taskset look
bench_database "${1:-build}" "${2:-${TMPDIR:-/tmp}/lexora-speed-compare-db}"
bench_workdir

echo "database: $db; word: $word; $rounds rounds of $runs runs, core $cpu"
bench_machine

names=("lx WORD -synsn" "lx WORD")
cmds=("$lx $word -synsn" "$lx $word")
if [ -n "${BASELINE:-}" ]; then
  names+=("baseline WORD -synsn" "baseline WORD")
  cmds+=("$BASELINE $word -synsn" "$BASELINE $word")
fi
lexora=$(dirname "$lx")/lexora
define=${DEFINE:-dog}
if [ -x "$lexora" ]; then
  names+=("lexora define $define" "lx $define -synsn")
  cmds+=("$lexora define $define" "$lx $define -synsn")
fi
names+=("look WORD noun.idx")
cmds+=("look $word $idx")
for ((r = 0; r < rounds; ++r)); do
  for i in "${!cmds[@]}"; do
    # shellcheck disable=SC2086
    taskset -c "$cpu" perf stat -r "$runs" -e task-clock -o "$work/stat" ${cmds[$i]} >/dev/null 2>&1 || true
    clock=$(awk '/msec task-clock/ {print $1}' "$work/stat")
    wall=$(awk '/seconds time elapsed/ {printf "%.0f", $1 * 1e6}' "$work/stat")
    echo "$i $clock $wall" >>"$work/all"
    [ -z "${VERBOSE:-}" ] || printf '  round %d  %-22s task-clock %7.3f ms  wall %5d us\n' "$r" "${names[$i]}" "$clock" "$wall"
  done
done

echo
/usr/bin/python3 - "$work/all" "${names[@]}" <<'EOF'
import statistics, sys
rows = [l.split() for l in open(sys.argv[1])]
names = sys.argv[2:]
clock = {i: [float(r[1]) for r in rows if int(r[0]) == i] for i in range(len(names))}
wall = {i: [float(r[2]) for r in rows if int(r[0]) == i] for i in range(len(names))}
base = len(names) - 1
for i, n in enumerate(names):
    c, w = statistics.median(clock[i]), statistics.median(wall[i])
    print("%-22s task-clock %7.3f ms (%.2fx look)  wall %6.0f us (%.2fx look)" %
          (n, c, c / statistics.median(clock[base]), w, w / statistics.median(wall[base])))
for i, n in enumerate(names):
    if n.startswith("lexora define "):
        print("%s ÷ %s: task-clock %.2fx" %
              (n, names[i + 1], statistics.median(clock[i]) / statistics.median(clock[i + 1])))
EOF

echo
for i in "${!cmds[@]}"; do
  # shellcheck disable=SC2086
  n=$(strace -f -c -o "$work/strace" ${cmds[$i]} >/dev/null 2>&1; tail -1 "$work/strace" | awk '{print $4}')
  echo "system calls: ${names[$i]}: $n"
done
