#!/usr/bin/python3
"""Calls per second of the Python module beside what a Python user would
otherwise build: an indexed sqlite3 table lemma -> JSON text of the same
entries, queried by lemma and decoded with json.loads.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_bench.py [--lxdb build/lxdb]
        [--db DIR] [--seconds S] [--words N]

Without --db it makes a database with `lxdb synth` (default size, seed 1) in
a temporary directory and removes it at the end. Every rate is measured over
the same shuffled list of lemmas, in the same run, files warm.
"""

import argparse
import json
import os
import random
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

import lexora


def index_lemmas(directory):
    lemmas = set()
    for pos in ("noun", "verb", "adj", "adv"):
        with open(os.path.join(directory, pos + ".idx"), "rb") as f:
            for line in f:
                if line.startswith(b" "):
                    continue
                lemmas.add(line.split(b" ", 1)[0].decode("latin-1").replace("_", " "))
    return sorted(lemmas)


def rate(fn, items, seconds):
    """Calls of fn(item) per second, cycling through items for about `seconds`."""
    n = 0
    start = time.perf_counter()
    deadline = start + seconds
    while True:
        for item in items:
            fn(item)
        n += len(items)
        now = time.perf_counter()
        if now >= deadline:
            return n / (now - start)


def threaded_rate(fn, items, threads, seconds):
    """Total calls of fn(item) per second from `threads` threads, and the
    process's CPU time per call in microseconds (what the rate costs, whatever
    share of the CPUs the machine leaves to it)."""
    counts = [0] * threads
    barrier = threading.Barrier(threads + 1)
    stop = threading.Event()

    def work(k):
        mine = items[k::threads] or items
        # Short runs between looks at `stop`, so that the calls of the last,
        # uncounted run do not weigh on the rate.
        runs = [mine[i:i + 100] for i in range(0, len(mine), 100)]
        barrier.wait()
        while not stop.is_set():
            for run in runs:
                for item in run:
                    fn(item)
                counts[k] += len(run)
                if stop.is_set():
                    break

    pool = [threading.Thread(target=work, args=(k,)) for k in range(threads)]
    for t in pool:
        t.start()
    barrier.wait()
    start = time.perf_counter()
    cpu = time.process_time()
    time.sleep(seconds)
    stop.set()
    for t in pool:
        t.join()
    calls = sum(counts)
    cpu = time.process_time() - cpu
    return calls / (time.perf_counter() - start), 1e6 * cpu / max(calls, 1)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--lxdb", default=os.path.join("build", "lxdb"))
    ap.add_argument("--db", help="an existing database directory")
    ap.add_argument("--seconds", type=float, default=2.0, help="per measured rate")
    ap.add_argument("--words", type=int, default=5000, help="lemmas in the query list")
    args = ap.parse_args()

    work = tempfile.mkdtemp(prefix="lexora-pybench-")
    try:
        directory = args.db
        if not directory:
            directory = os.path.join(work, "dict")
            subprocess.run([args.lxdb, "synth", directory, "--seed", "1"], check=True,
                           stdout=subprocess.DEVNULL)
        db = lexora.open(directory)
        lemmas = index_lemmas(directory)

        # The sqlite3 table: every lemma of the database and the JSON text of
        # its entries (what `lexora define --json` writes), indexed by lemma.
        t0 = time.perf_counter()
        con = sqlite3.connect(os.path.join(work, "entries.sqlite"), check_same_thread=False)
        con.execute("CREATE TABLE entries (lemma TEXT PRIMARY KEY, json TEXT NOT NULL)")
        con.executemany("INSERT INTO entries VALUES (?, ?)",
                        ((w, json.dumps({"query": w,
                                         "entries": [e.to_dict() for e in db.define(w)]}))
                         for w in lemmas))
        con.commit()
        build_s = time.perf_counter() - t0

        rnd = random.Random(1)
        words = rnd.sample(lemmas, min(args.words, len(lemmas)))
        prefixes = [w[:3] for w in words]
        query = "SELECT json FROM entries WHERE lemma = ?"
        cur = con.cursor()

        def sql_point(w):
            return cur.execute(query, (w,)).fetchone()

        def sql_define(w):
            return json.loads(cur.execute(query, (w,)).fetchone()[0])

        def define_dicts(w):
            return [e.to_dict() for e in db.define(w)]

        assert all(sql_point(w) for w in words[:100])
        assert all(db.define(w) for w in words[:100])

        s = args.seconds
        r = {
            "define": rate(db.define, words, s),
            "define_to_dict": rate(define_dicts, words, s),
            "complete": rate(db.complete, prefixes, s),
            "sqlite_point": rate(sql_point, words, s),
            "sqlite_json": rate(sql_define, words, s),
        }
        r["define_1t"], cpu_1t = threaded_rate(db.define, words, 1, s)
        r["define_4t"], cpu_4t = threaded_rate(db.define, words, 4, s)
        avg_json = sum(len(cur.execute(query, (w,)).fetchone()[0]) for w in words) / len(words)
        print(f"database: {directory} ({len(lemmas)} lemmas); sqlite table built in "
              f"{build_s:.1f} s; mean JSON text {avg_json:.0f} bytes; {len(words)} query lemmas")
        print(f"python {sys.version.split()[0]}, sqlite {sqlite3.sqlite_version}")
        print()
        print(f"{'measure':<40} {'calls/s':>12}")
        rows = [
            ("db.define(w)", r["define"]),
            ("[e.to_dict() for e in db.define(w)]", r["define_to_dict"]),
            ("db.complete(w[:3])", r["complete"]),
            ("sqlite3 point query", r["sqlite_point"]),
            ("sqlite3 point query + json.loads", r["sqlite_json"]),
            ("db.define(w), 1 thread", r["define_1t"]),
            ("db.define(w), 4 threads (total)", r["define_4t"]),
        ]
        for name, value in rows:
            print(f"{name:<40} {value:>12,.0f}")
        print(f"CPU time per call: 1 thread {cpu_1t:.1f} us, 4 threads {cpu_4t:.1f} us "
              f"(CPUs busy: {r['define_1t'] * cpu_1t / 1e6:.1f} and "
              f"{r['define_4t'] * cpu_4t / 1e6:.1f})")
        print()
        checks = [
            ("db.complete >= sqlite3 point query", r["complete"] / r["sqlite_point"], 1.0),
            ("db.define >= 0.5x sqlite3 query + json.loads", r["define"] / r["sqlite_json"], 0.5),
            ("db.define 4 threads >= 2.5x 1 thread", r["define_4t"] / r["define_1t"], 2.5),
        ]
        failed = 0
        for name, ratio, target in checks:
            ok = ratio >= target
            failed += not ok
            print(f"{'met' if ok else 'MISSED':<7} {name}: {ratio:.2f}x")
        return 1 if failed else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
