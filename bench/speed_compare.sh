#!/usr/bin/env bash
# Whole-process speed of lx beside the system tools, on a production-scale
# synthetic database: start-up (`lx WORD -synsn` and `lx WORD` against
# `look WORD noun.idx`, with the dynamic relocations each process makes) and
# the grep search (`lx P -grepn` against the shell pipeline
#   cut -d' ' -f1 noun.idx | tr '_' ' ' | grep -E 'WRAPPED'
# and against `rg 'WRAPPED'` over a file of the lemmas alone, cut beforehand)
# for five classes of pattern, plus the nested-repetition worst case.
#
# The commands of one comparison run in alternation, RUNS times each, every
# run writing its output to a file; the figures are medians of the wall time
# and of the processor time (user + system, the pipeline's with its three
# processes), the latter less moved by other load on the machine. Each grep's
# lemma list is checked to be the same from all three commands first.
#
# usage: bench/speed_compare.sh [BUILD_DIR [DB_DIR]]
#   BUILD_DIR  build tree holding lx and lxdb (default: build)
#   DB_DIR     database; made with `lxdb synth DB_DIR --seed 1` when missing
#              (default: a directory under the system's temporary directory)
#   RUNS       environment: runs per command (default 101)
# Needs look (bsdextrautils) and rg (ripgrep); /usr/bin/python3 times the runs.
set -euo pipefail

# shellcheck source=lib/setup.sh
. "$(dirname "${BASH_SOURCE[0]}")/lib/setup.sh"
runs=${RUNS:-101}
bench_need " (scripts/deps.sh installs it)" look rg
bench_database "${1:-build}" "${2:-${TMPDIR:-/tmp}/lexora-speed-compare-db}"
bench_workdir
cut -d' ' -f1 "$idx" | tr '_' ' ' >"$work/lemmas"

echo "database: $db ($(wc -l <"$idx") noun index lines, $(wc -c <"$idx") bytes); word: $word; $runs runs each"
bench_machine

wrap() { printf '(^%s)|(%s[ ]*$)|([- ]+%s[- ]+)' "$1" "$1" "$1"; }

relocations() {
  LD_DEBUG=statistics "$@" 2>&1 >/dev/null | sed -n 's/.*final number of relocations: *\([0-9]*\).*/\1/p' | head -1
}
echo "relocations at start-up: lx $(relocations "$lx" "$word" -synsn), look $(relocations look "$word" "$idx")"

# Alternates the commands given as JSON argument vectors, RUNS times, and
# prints one line per command: its median in ms and the ratio to the first.
timeit() {
  /usr/bin/python3 - "$runs" "$work/out" "$@" <<'EOF'
import json, os, statistics, sys, time
runs, out = int(sys.argv[1]), sys.argv[2]
cmds = [json.loads(a) for a in sys.argv[3:]]
times = [[] for _ in cmds]
cpu = [[] for _ in cmds]
for _ in range(runs):
    for i, argv in enumerate(cmds):
        fd = os.open(out, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        t = time.perf_counter_ns()
        pid = os.posix_spawnp(argv[0], argv, os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, fd, 1)])
        _, _, usage = os.wait4(pid, 0)
        times[i].append(time.perf_counter_ns() - t)
        cpu[i].append(usage.ru_utime + usage.ru_stime)
        os.close(fd)
med = [statistics.median(t) / 1e6 for t in times]
mcpu = [statistics.median(c) * 1e3 for c in cpu]
for i, argv in enumerate(cmds):
    label = " ".join(argv)
    if len(label) > 60:
        label = label[:57] + "..."
    ratio = "" if i == 0 else "   lx/this %.2f (cpu %.2f)" % (med[0] / med[i], mcpu[0] / mcpu[i] if mcpu[i] else 0)
    print("  %8.3f ms  cpu %7.3f ms  %s%s" % (med[i], mcpu[i], label, ratio))
EOF
}
json() { /usr/bin/python3 -c 'import json, sys; print(json.dumps(sys.argv[1:]))' "$@"; }

echo
echo "start-up"
timeit "$(json "$lx" "$word" -synsn)" "$(json look "$word" "$idx")"
timeit "$(json "$lx" "$word")" "$(json look "$word" "$idx")"

status=0
echo
echo "grep (lx, pipeline, rg over the lemma file)"
for p in kou "$word" '^bra' 'kour|tun' 'th.*ch.*lba' '.*.*.*.*.*.*.*.*.*.*.*.*x'; do
  w=$(wrap "$p")
  pipe="cut -d' ' -f1 '$idx' | tr '_' ' ' | grep -E '$w'"
  "$lx" "$p" -grepn | tail -n +2 | sed 's/^\t//' >"$work/lx.txt" || true
  sh -c "$pipe" >"$work/pipe.txt" || true
  rg --no-config -N -e "$w" "$work/lemmas" >"$work/rg.txt" || true
  if grep -q '^Search too large' "$work/lx.txt"; then
    verdict="report too large for lx, not compared"
  elif cmp -s "$work/lx.txt" "$work/pipe.txt" && cmp -s "$work/lx.txt" "$work/rg.txt"; then
    verdict="same $(wc -l <"$work/lx.txt") lemmas from all three"
  else
    verdict="LISTS DIFFER"
    status=1
  fi
  echo "'$p': $verdict"
  timeit "$(json "$lx" "$p" -grepn)" "$(json sh -c "$pipe")" "$(json rg --no-config -N -e "$w" "$work/lemmas")"
done
exit $status
