#!/usr/bin/env bash
# Start-up of lx beside look, and of lexora beside lx, measured with perf stat
# on one pinned core: `lx WORD -synsn` and `lx WORD` (the availability
# summary) against `look WORD noun.idx`; `lexora define WORD` against
# `lx WORD -synsn` for a word both find and for one neither finds (lexora then
# looks for suggestions too); all in ROUNDS alternated rounds of RUNS runs
# each. Prints (with VERBOSE set) every round's mean task-clock and wall time,
# then per command the median of the rounds, its ratio to look and its page
# faults, the ratios of the lexora pairs (with the instructions of one run of
# each, counted by callgrind, when valgrind is there), and the system calls
# of one run of each.
#
# usage: bench/startup_stat.sh [BUILD_DIR [DB_DIR]]
#   BUILD_DIR  build tree holding lx and lxdb (default: build)
#   DB_DIR     database; made with `lxdb synth DB_DIR --seed 1` when missing
#              (default: a directory under the system's temporary directory)
#   RUNS       environment: runs per round (default 20)
#   ROUNDS     environment: rounds per command (default 25)
#   CPU        environment: the core to pin to (default the last one)
#   BASELINE   environment: another lx binary, measured in the same rounds
#   BASELINE_LEXORA
#              environment: another lexora binary, its define rows measured
#              in the same rounds
#   DEFINE     environment: the found word of the `lexora define WORD` and
#              `lx WORD -synsn` pair (default WORD, the middle key of the
#              noun index)
#   MISS       environment: the word of the pair that finds nothing
#              (default dog, which the synthetic database lacks)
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
counted=()  # the rows whose instructions are counted
define=${DEFINE:-$word}
miss=${MISS:-dog}
if [ -x "$lexora" ]; then
  for w in "$define" "$miss"; do
    counted+=("${#names[@]}")
    names+=("lexora define $w")
    cmds+=("$lexora define $w")
    if [ -n "${BASELINE_LEXORA:-}" ]; then
      counted+=("${#names[@]}")
      names+=("baseline define $w")
      cmds+=("$BASELINE_LEXORA define $w")
    fi
    counted+=("${#names[@]}")
    names+=("lx $w -synsn")
    cmds+=("$lx $w -synsn")
  done
fi
names+=("look WORD noun.idx")
cmds+=("look $word $idx")
for ((r = 0; r < rounds; ++r)); do
  for i in "${!cmds[@]}"; do
    # shellcheck disable=SC2086
    taskset -c "$cpu" perf stat -r "$runs" -e task-clock,page-faults -o "$work/stat" ${cmds[$i]} >/dev/null 2>&1 || true
    clock=$(awk '/msec task-clock/ {print $1}' "$work/stat")
    faults=$(awk '/page-faults/ {gsub(",", "", $1); print $1}' "$work/stat")
    wall=$(awk '/seconds time elapsed/ {printf "%.0f", $1 * 1e6}' "$work/stat")
    echo "$i $clock $wall $faults" >>"$work/all"
    [ -z "${VERBOSE:-}" ] || printf '  round %d  %-22s task-clock %7.3f ms  wall %5d us\n' "$r" "${names[$i]}" "$clock" "$wall"
  done
done

# Instructions of one whole run of each command of the lexora pairs.
: >"$work/instructions"
if command -v valgrind >/dev/null; then
  for i in "${counted[@]}"; do
    # shellcheck disable=SC2086
    n=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null ${cmds[$i]} 2>&1 >/dev/null |
          awk '/Collected :/ {print $4}' || true)
    echo "$i $n" >>"$work/instructions"
  done
fi

echo
/usr/bin/python3 - "$work/all" "$work/instructions" "${names[@]}" <<'EOF'
import statistics, sys
rows = [l.split() for l in open(sys.argv[1])]
instructions = {int(l.split()[0]): int(l.split()[1]) for l in open(sys.argv[2]) if len(l.split()) == 2}
names = sys.argv[3:]
clock = {i: [float(r[1]) for r in rows if int(r[0]) == i] for i in range(len(names))}
wall = {i: [float(r[2]) for r in rows if int(r[0]) == i] for i in range(len(names))}
faults = {i: [float(r[3]) for r in rows if int(r[0]) == i and len(r) > 3] for i in range(len(names))}
base = len(names) - 1
for i, n in enumerate(names):
    c, w = statistics.median(clock[i]), statistics.median(wall[i])
    f = statistics.median(faults[i]) if faults[i] else float("nan")
    print("%-26s task-clock %7.3f ms (%.2fx look)  wall %6.0f us (%.2fx look)  %4.0f page faults" %
          (n, c, c / statistics.median(clock[base]), w, w / statistics.median(wall[base]), f))
# Each define row against the lx row of its word, which follows it.
for i, n in enumerate(names):
    if n.startswith(("lexora define ", "baseline define ")):
        j = next(k for k in range(i + 1, len(names)) if names[k].startswith("lx "))
        line = "%s ÷ %s: task-clock %.2fx" % (
            n, names[j], statistics.median(clock[i]) / statistics.median(clock[j]))
        if i in instructions and j in instructions:
            line += "; instructions %.2fx (%s ÷ %s)" % (
                instructions[i] / instructions[j], format(instructions[i], ","), format(instructions[j], ","))
        print(line)
EOF

echo
for i in "${!cmds[@]}"; do
  # shellcheck disable=SC2086
  n=$(strace -f -c -o "$work/strace" ${cmds[$i]} >/dev/null 2>&1; tail -1 "$work/strace" | awk '{print $4}')
  echo "system calls: ${names[$i]}: $n"
done
