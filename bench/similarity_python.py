"""The taxonomy from Python, each figure against its anchor in the same run,
interleaved, on a database made by `lxdb synth` (or --db DIR). Nouns.

  call:   Synset.similarity(other, "wup") against a bare Synset.__eq__(other)
  build:  a fresh session's first use (the noun tables) against computing the
          same tables (ancestors with distances, depths, hyponym counts,
          information content) in plain Python from noun.dat
  most:   Database.most_similar(s, M, 10) against scoring every noun in Python

  PYTHONPATH=build/python python3 bench/similarity_python.py --lxdb build/lxdb
"""

import argparse
import math
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time
import timeit

import lexora


def python_tables(path):
    """The tables of the noun taxonomy, computed the plain way."""
    parents = {}
    with open(path, "rb") as f:
        at = 0
        for line in f:
            here = at
            at += len(line)
            if not line[:1].isdigit():
                continue
            fields = line.split(b" | ", 1)[0].split()
            if int(fields[0]) != here:
                continue
            words = int(fields[3], 16)
            i = 4 + 2 * words
            count = int(fields[i])
            i += 1
            hyper = []
            for k in range(count):
                sym, off, pos = fields[i + 4 * k], fields[i + 4 * k + 1], fields[i + 4 * k + 2]
                if sym == b"@" and pos == b"n":
                    hyper.append(int(off))
            parents[here] = hyper
    for s in parents:
        parents[s] = [p for p in dict.fromkeys(parents[s]) if p in parents]
    ancestors, depth, hypo = {}, {}, dict.fromkeys(parents, 0)
    for s in parents:
        dist = {s: 0}
        queue = [s]
        for node in queue:
            for p in parents[node]:
                if p not in dist:
                    dist[p] = dist[node] + 1
                    queue.append(p)
        roots = [d for a, d in dist.items() if not parents[a]]
        depth[s] = 1 + (min(roots) if roots else max(dist.values()))
        for a in dist:
            if a != s:
                hypo[a] += 1
        ancestors[s] = sorted(dist.items())
    n = len(parents)
    ic = {s: 1.0 - math.log(h + 1) / math.log(n) if n > 1 else 1.0 for s, h in hypo.items()}
    return ancestors, depth, ic


def noun_offsets(path):
    out = []
    with open(path, "rb") as f:
        at = 0
        for line in f:
            if line[:1].isdigit():
                out.append(at)
            at += len(line)
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--db")
    ap.add_argument("--lxdb", default=os.environ.get("LEXORA_LXDB", "build/lxdb"))
    ap.add_argument("--rounds", type=int, default=5)
    args = ap.parse_args()
    tmp = None
    if args.db is None:
        tmp = tempfile.TemporaryDirectory()
        args.db = os.path.join(tmp.name, "db")
        subprocess.run([args.lxdb, "synth", args.db], check=True, capture_output=True)
    noun_dat = os.path.join(args.db, "noun.dat")
    offsets = noun_offsets(noun_dat)
    rng = random.Random(5)
    db = lexora.open(args.db)

    # call: paired, interleaved rounds.
    a = db.synset("noun", rng.choice(offsets))
    b = db.synset("noun", rng.choice(offsets))
    a.similarity(b, "wup")
    ratios = []
    for _ in range(args.rounds):
        eq = min(timeit.repeat(lambda: a.__eq__(b), number=100000, repeat=3)) / 100000
        sim = min(timeit.repeat(lambda: a.similarity(b, "wup"), number=100000, repeat=3)) / 100000
        ratios.append(sim / eq)
    print(f"call: similarity {sim * 1e9:.0f} ns, __eq__ {eq * 1e9:.0f} ns, "
          f"ratio {statistics.median(ratios):.2f} (median of {args.rounds}; target <= 3)")

    # build: fresh session's first use against plain Python, interleaved.
    ratios = []
    for _ in range(max(1, args.rounds // 2)):
        fresh = lexora.open(args.db)
        s = fresh.synset("noun", offsets[0])
        t0 = time.perf_counter()
        s.depth
        native = time.perf_counter() - t0
        t0 = time.perf_counter()
        python_tables(noun_dat)
        plain = time.perf_counter() - t0
        ratios.append(native / plain)
    print(f"build: first use {native * 1e3:.1f} ms, plain Python {plain * 1e3:.0f} ms, "
          f"ratio {statistics.median(ratios):.4f} ({len(offsets)} nouns; target <= 0.2)")

    # most: most_similar against scoring every noun in Python.
    synsets = [db.synset("noun", off) for off in offsets]
    queries = [rng.choice(synsets) for _ in range(3)]
    for measure in ("wup", "path", "res", "lin", "jcn", "lch"):
        native_t, plain_t = [], []
        for q in queries:
            t0 = time.perf_counter()
            got = db.most_similar(q, measure, 10)
            native_t.append(time.perf_counter() - t0)
            t0 = time.perf_counter()
            scored = sorted(((t.similarity(q, measure), t.offset) for t in synsets if t != q),
                            key=lambda p: (-p[0], p[1]))[:10]
            plain_t.append(time.perf_counter() - t0)
            assert [(sc, t.offset) for t, sc in got] == scored, (measure, q)
        n, p = statistics.median(native_t), statistics.median(plain_t)
        print(f"most {measure}: most_similar {n * 1e6:.0f} us, Python scan {p * 1e3:.0f} ms, "
              f"{p / n:.0f}x (target >= 50x)")
    if tmp is not None:
        tmp.cleanup()
    return 0


if __name__ == "__main__":
    sys.exit(main())
