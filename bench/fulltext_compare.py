#!/usr/bin/python3
"""Database.search beside an SQLite FTS5 table of the same documents, both
from Python, in one run, interleaved.

    PYTHONPATH=build/python /usr/bin/python3 bench/fulltext_compare.py [--lxdb build/lxdb]
        [--db DIR | --synsets N] [--queries Q] [--rounds R]

Without --db it makes a database with `lxdb synth` (seed 1; the tool's default
size, or --synsets N) in a temporary directory and removes it at the end.

The documents are every synset line of the four data files: its words
(underscores as blanks, markers cut off) and the rest of the line after the
separator, in a table `t` made with tokenize='unicode61', one row per synset.
A query is three to five consecutive words of a random gloss, asked of FTS5
as `"w1" OR "w2" ...` with `ORDER BY bm25(t) LIMIT 10`, and of
Database.search as it is (limit 10; the hits come with their synsets read).
Each query is timed once on each side, the side that goes first alternating.

Figures: median and p99 of the query latencies and their ratios; the first
search of a fresh session (open, index build, one query) beside building the
FTS5 table (create, insert every row, commit; in memory), R rounds
alternating; the index's memory (what a fresh process's first search leaves allocated)
beside the FTS5 table's pages.
"""

import argparse
import os
import random
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

import lexora

POS_FILES = ("noun", "verb", "adj", "adv")


def documents(directory):
    """(rowid, text) of every synset line; rowid = pos * 10^8 + offset."""
    rows = []
    for pos, name in enumerate(POS_FILES, 1):
        with open(os.path.join(directory, name + ".dat"), "rb") as f:
            data = f.read()
        at = 0
        for line in data.split(b"\n"):
            offset = at
            at += len(line) + 1
            if not line[:1].isdigit():
                continue
            fields = line.split()
            try:
                n = int(fields[3], 16)
                words = [w.split(b"(")[0].replace(b"_", b" ") for w in fields[4:4 + 2 * n:2]]
                i = 4 + 2 * n
                i += 1 + 4 * int(fields[i])
                if pos == 2 and i < len(fields):
                    i += 1 + 3 * int(fields[i])
            except (IndexError, ValueError):
                continue
            gloss = b" ".join(fields[i + 1:]) if i < len(fields) else b""
            rows.append((pos * 100000000 + offset, (b" ".join(words) + b" " + gloss).decode("utf-8", "replace")))
    return rows


def make_queries(rows, count, rng):
    out = []
    while len(out) < count:
        text = rows[rng.randrange(len(rows))][1]
        words = "".join(c if c.isalnum() or ord(c) > 127 else " " for c in text.lower()).split()
        if len(words) < 3:
            continue
        n = min(len(words), rng.randint(3, 5))
        at = rng.randrange(len(words) - n + 1)
        out.append(" ".join(words[at:at + n]))
    return out


def build_fts(rows):
    con = sqlite3.connect(":memory:")
    start = time.perf_counter()
    con.execute("CREATE VIRTUAL TABLE t USING fts5(body, tokenize='unicode61')")
    con.executemany("INSERT INTO t(rowid, body) VALUES (?, ?)", rows)
    con.commit()
    return con, time.perf_counter() - start


def fts_bytes(con):
    return con.execute("PRAGMA page_count").fetchone()[0] * con.execute("PRAGMA page_size").fetchone()[0]


def first_search(directory, query):
    start = time.perf_counter()
    db = lexora.open(directory)
    db.search(query)
    took = time.perf_counter() - start
    db.close()
    return took


def index_memory(directory, query):
    """What a fresh process's first search leaves allocated (glibc's mallinfo2:
    heap in use plus mapped blocks), and its growth of anonymous resident
    memory (which also holds the heap the build freed and the allocator kept,
    and the key tables of the index files that the lookups of the build made)."""
    code = (
        "import ctypes, lexora, sys\n"
        "class Info(ctypes.Structure):\n"
        "    _fields_ = [(n, ctypes.c_size_t) for n in ('arena', 'ordblks', 'smblks', 'hblks', 'hblkhd',\n"
        "                'usmblks', 'fsmblks', 'uordblks', 'fordblks', 'keepcost')]\n"
        "libc = ctypes.CDLL(None); libc.mallinfo2.restype = Info\n"
        "def held():\n"
        "    i = libc.mallinfo2(); return i.uordblks + i.hblkhd\n"
        "def anon():\n"
        "    for line in open('/proc/self/status'):\n"
        "        if line.startswith('RssAnon:'): return int(line.split()[1]) * 1024\n"
        "db = lexora.open(sys.argv[1]); db.synset('noun', 0)\n"
        "h, a = held(), anon(); db.search(sys.argv[2]); print(held() - h, anon() - a)\n")
    proc = subprocess.run([sys.executable, "-c", code, directory, query], capture_output=True,
                          text=True, check=True)
    held, anon = proc.stdout.split()
    return int(held), int(anon)


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(len(values) * p / 100))]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--db")
    ap.add_argument("--lxdb", default="build/lxdb")
    ap.add_argument("--synsets", type=int)
    ap.add_argument("--queries", type=int, default=200)
    ap.add_argument("--rounds", type=int, default=3)
    args = ap.parse_args()

    made = None
    directory = args.db
    if directory is None:
        made = tempfile.mkdtemp(prefix="lexora-fulltext-compare-")
        directory = os.path.join(made, "db")
        cmd = [args.lxdb, "synth", directory] + (["--synsets", str(args.synsets)] if args.synsets else [])
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
    try:
        rng = random.Random(5)
        rows = documents(directory)
        queries = make_queries(rows, args.queries, rng)

        # First search of a fresh session beside building the table, alternating.
        ours, theirs = [], []
        con = None
        for r in range(args.rounds):
            if r % 2 == 0:
                ours.append(first_search(directory, queries[0]))
                con, took = build_fts(rows)
                theirs.append(took)
            else:
                con, took = build_fts(rows)
                theirs.append(took)
                ours.append(first_search(directory, queries[0]))
        table_bytes = fts_bytes(con)
        memory = index_memory(directory, queries[0])

        db = lexora.open(directory)
        db.search(queries[0])
        sql = "SELECT rowid, bm25(t) FROM t WHERE t MATCH ? ORDER BY bm25(t) LIMIT 10"
        ours_q, theirs_q = [], []
        for i, q in enumerate(queries):
            match = " OR ".join('"%s"' % w for w in q.split())
            for side in ((0, 1) if i % 2 == 0 else (1, 0)):
                start = time.perf_counter_ns()
                if side == 0:
                    db.search(q)
                else:
                    con.execute(sql, (match,)).fetchall()
                took = time.perf_counter_ns() - start
                (ours_q if side == 0 else theirs_q).append(took / 1000)

        med_o, med_t = statistics.median(ours_q), statistics.median(theirs_q)
        p99_o, p99_t = percentile(ours_q, 99), percentile(theirs_q, 99)
        first_o, first_t = statistics.median(ours), statistics.median(theirs)
        print("database: %s, %d synsets, %d queries" % (directory if args.db else "lxdb synth", len(rows), len(queries)))
        print("query median: search %.0f us, FTS5 %.0f us, ratio %.4f" % (med_o, med_t, med_o / med_t))
        print("query p99:    search %.0f us, FTS5 %.0f us, ratio %.4f" % (p99_o, p99_t, p99_o / p99_t))
        print("first search %.3f s (open, index, query) beside building the table %.3f s: ratio %.3f"
              % (first_o, first_t, first_o / first_t))
        print("index memory %.1f MB beside the table's %.1f MB: ratio %.3f (resident growth %.1f MB)"
              % (memory[0] / 1e6, table_bytes / 1e6, memory[0] / table_bytes, memory[1] / 1e6))
    finally:
        if made:
            shutil.rmtree(made, ignore_errors=True)


if __name__ == "__main__":
    main()
