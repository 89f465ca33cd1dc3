#!/usr/bin/python3
"""Queries from 4 threads on one session against the same from 1 thread,
pinned to 4 cores, for one or more builds alternated round by round:

    bench/thread_scaling.py [--cores 4-7|auto] [--rounds 5] BUILD [BUILD ...]

Each round runs, for each build in turn, every benchmark below with its
1-thread and 4-thread runs interleaved in one process (three of each), on
one database (`lxdb synth --seed 1`, made with the first build's lxdb unless
--db names one). For each query and build it prints, as medians over the
rounds:

  wall    1-thread time per call / 4-thread time per call (the target: 3.9)
  cpu     4-thread CPU time per call / 1-thread (1.00: nothing the threads
          share costs them anything)
  share   the CPU time the 4 threads got / 4 x their wall time; below 0.97
          other work held the cores, and the round's wall ratio is left out
          of "wall" (it is counted in "rounds" as disturbed)

--cores auto pins each round to the 4 cores idlest over the second before.
The *OwnSession queries are the anchors: each thread on a session of its own.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

BENCHMARKS = [
    ('session_bench', 'RunLxSynsn|RunLxSynsnOwnSession|DescribeWord|DescribeWordOwnSession|MatchPrefixWord'),
    ('fulltext_bench', 'FullTextQuery'),
    ('similarity_bench', 'PairMeasure/2|MostSimilar/2|MostSimilarOwnSession/2'),
    ('suggest_bench', 'SuggestWord|CompleteWord'),
]
UNDISTURBED = 0.97


def idlest_cores(n=4):
    def sample():
        with open('/proc/stat') as f:
            rows = [line.split() for line in f if line.startswith('cpu') and line[3].isdigit()]
        return {r[0][3:]: (int(r[4]) + int(r[5]), sum(int(x) for x in r[1:])) for r in rows}
    a = sample()
    time.sleep(1)
    b = sample()
    idle = {c: (b[c][0] - a[c][0]) / max(1, b[c][1] - a[c][1]) for c in a if c in b}
    return ','.join(sorted(idle, key=idle.get, reverse=True)[:n])


def run(build, program, families, cores, db, min_time):
    path = os.path.join(build, program)
    if not os.path.exists(path):
        return []
    cmd = ['taskset', '-c', cores, path,
           '--benchmark_filter=^(' + families + ')/real_time/threads:(1|4)$',
           '--benchmark_min_time=' + str(min_time), '--benchmark_repetitions=3',
           '--benchmark_enable_random_interleaving=true', '--benchmark_format=json']
    out = subprocess.run(cmd, capture_output=True, text=True, env=dict(os.environ, LEXORA_BENCH_DB=db))
    try:
        return json.loads(out.stdout)['benchmarks']
    except (ValueError, KeyError):
        return []  # a build without these benchmarks


def one_round(build, cores, db, min_time):
    """query -> (wall ratio, cpu ratio, share) for one round of one build."""
    samples = {}
    for program, families in BENCHMARKS:
        for b in run(build, program, families, cores, db, min_time):
            if b.get('run_type') != 'iteration' or b.get('error_occurred'):
                continue
            query = b['run_name'].split('/real_time')[0]
            samples.setdefault(query, {}).setdefault(b['threads'], []).append(
                (b['real_time'], b['cpu_time']))
    result = {}
    for query, by_threads in samples.items():
        if 1 not in by_threads or 4 not in by_threads:
            continue
        real1 = statistics.median(r for r, _ in by_threads[1])
        cpu1 = statistics.median(c for _, c in by_threads[1])
        real4 = statistics.median(r for r, _ in by_threads[4])
        cpu4 = statistics.median(c for _, c in by_threads[4])
        share = min(cpu4 / (4 * real4), cpu1 / real1)
        result[query] = (real1 / real4, cpu4 / cpu1, share)
    return result


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('builds', nargs='+')
    ap.add_argument('--cores', default='4-7')
    ap.add_argument('--rounds', type=int, default=5)
    ap.add_argument('--min-time', type=float, default=0.3)
    ap.add_argument('--db')
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        db = args.db
        if db is None:
            db = os.path.join(tmp, 'db')
            subprocess.run([os.path.join(args.builds[0], 'lxdb'), 'synth', db, '--seed', '1'],
                           check=True, stdout=subprocess.DEVNULL)
        rounds = {b: [] for b in args.builds}
        for r in range(args.rounds):
            order = args.builds if r % 2 == 0 else list(reversed(args.builds))
            for build in order:
                cores = idlest_cores() if args.cores == 'auto' else args.cores
                rounds[build].append(one_round(build, cores, db, args.min_time))
                print(f'round {r + 1} {build} cores {cores} load {os.getloadavg()[0]:.1f}',
                      file=sys.stderr)
    queries = []
    for build in args.builds:
        for rr in rounds[build]:
            queries += [q for q in rr if q not in queries]
    print(f'{"query":28} {"build":24} {"wall":>6} {"cpu":>6} {"share":>6}  rounds (disturbed)')
    for q in queries:
        for build in args.builds:
            got = [rr[q] for rr in rounds[build] if q in rr]
            if not got:
                continue
            calm = [w for w, _, s in got if s >= UNDISTURBED]
            wall = f'{statistics.median(calm):6.2f}' if calm else '     -'
            cpu = statistics.median(c for _, c, _ in got)
            share = statistics.median(s for _, _, s in got)
            print(f'{q:28} {build[-24:]:24} {wall} {cpu:6.3f} {share:6.3f}  {len(got)} ({len(got) - len(calm)})')


main()
