#!/usr/bin/python3
"""Match strategies and suggestions against their anchors, in one run.

For each database size (synthetic databases from `lxdb synth`):
  - DICT MATCH lev and re with a literal prefix: the CPU time per query of
    `lexora serve` beside Debian's dictd serving the same lemmas (a database
    made here with dictfmt and dictzip), each over one connection, in
    alternated rounds; CPU is the server's on-CPU time from schedstat (for
    dictd, the child that serves the connection);
  - `lexora suggest WORD` as a whole process beside `look WORD noun.idx`,
    alternated, wall time and CPU time of the processes; the same without the
    suggestion index file, for what it saves.
Prints a Markdown table of the medians and their ratios.

usage: bench/match_compare.py [--build build] [--sizes 100000,500000]
                              [--queries 400] [--rounds 5] [--cache DIR]
Needs dictd, dictfmt, dictzip and look.
"""

import argparse
import os
import random
import re
import resource
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time


def need(*tools):
    for t in tools:
        if shutil.which(t) is None and not os.path.exists("/usr/sbin/" + t):
            sys.exit("match_compare.py: %s is missing (Debian: dictd dictfmt dictzip bsdextrautils)" % t)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def on_cpu_ns(pid):
    """On-CPU time of every thread of a process, in nanoseconds."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
            total += int(f.read().split()[0])
    return total


def children(pid):
    out = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[1]) == pid:
                out.append(int(entry))
    return out


class DictClient:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.file = self.sock.makefile("rb")
        self.file.readline()  # the banner

    def match(self, db, strategy, word):
        self.sock.sendall(('MATCH %s %s "%s"\r\n' % (db, strategy, word)).encode())
        first = self.file.readline()
        n = 0
        if first.startswith(b"152"):
            while self.file.readline() != b".\r\n":
                n += 1
            self.file.readline()  # 250 ok
        return n

    def close(self):
        self.sock.sendall(b"QUIT\r\n")
        self.file.readline()
        self.sock.close()


def make_database(lxdb, size, cache):
    d = os.path.join(cache, "synth-%d" % size)
    if not os.path.exists(os.path.join(d, "noun.idx")):
        print("making %s" % d, file=sys.stderr)
        subprocess.run([lxdb, "synth", d, "--synsets", str(size), "--seed", "1"], check=True,
                       stdout=subprocess.DEVNULL)
    return d


def make_dictd_database(lemmas, d):
    """The lemmas as headwords of a dictd database beside the synthetic one."""
    base = os.path.join(d, "dictd", "synth")
    if os.path.exists(base + ".dict.dz"):
        return base
    os.makedirs(os.path.dirname(base), exist_ok=True)
    text = "lexora synthetic lemmas\nmade for a benchmark\n" + "".join("%s\n a lemma\n" % w for w in lemmas)
    subprocess.run(["dictfmt", "-f", "--utf8", "-s", "synth", base], input=text.encode(), check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["dictzip", "-f", base + ".dict"], check=True)
    for root, dirs, files in os.walk(d):
        os.chmod(root, 0o755)
        for f in files:
            os.chmod(os.path.join(root, f), 0o644)
    return base


def run_children(argv):
    """Wall and CPU (user + system) seconds of one process."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    t0 = time.perf_counter()
    subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    wall = time.perf_counter() - t0
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def server_cpu_per_query(client, pid, db, strategy, words):
    before = on_cpu_ns(pid)
    found = sum(client.match(db, strategy, w) for w in words)
    return (on_cpu_ns(pid) - before) / len(words) / 1e3, found  # microseconds


def dictd_cpu_per_query(port, parent, strategy, words):
    """dictd serves each connection from a child of its own (which ends after
    so many queries): a new connection a measure, its child measured."""
    before = set(children(parent))
    client = DictClient(port)
    child = None
    for _ in range(100):
        new = set(children(parent)) - before
        if new:
            child = new.pop()
            break
        time.sleep(0.01)
    result = server_cpu_per_query(client, child, "synth", strategy, words)
    client.close()
    return result


def main():
    # A SIGTERM unwinds like an exception, so the servers started here end too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--sizes", default="100000,500000")
    ap.add_argument("--queries", type=int, default=400)
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--cache", default=os.path.join(tempfile.gettempdir(), "lexora-match-compare"))
    args = ap.parse_args()
    need("dictfmt", "dictzip", "look", "dictd")
    build = os.path.abspath(args.build)
    lexora, lxdb = os.path.join(build, "lexora"), os.path.join(build, "lxdb")
    dictd = shutil.which("dictd") or "/usr/sbin/dictd"
    rows = []
    print("machine: %d CPUs, load average %s" % (os.cpu_count(), open("/proc/loadavg").read().split()[:3]),
          file=sys.stderr)
    for size in [int(s) for s in args.sizes.split(",")]:
        d = make_database(lxdb, size, args.cache)
        lemmas = subprocess.run([lexora, "--db", d, "match", "-s", "prefix", "", "--limit", "1000000"],
                                capture_output=True, check=True, text=True).stdout.splitlines()
        base = make_dictd_database(lemmas, d)
        rng = random.Random(size)
        sample = [w for w in rng.sample(lemmas, min(len(lemmas), args.queries * 3)) if len(w) > 4 and " " not in w]
        sample = sample[:args.queries]
        lev_words = [w[0] + w[2] + w[1] + w[3:] for w in sample]  # a swap
        re_words = ["^%s.*%s$" % (w[:3], w[-1]) for w in sample]  # a literal prefix
        suggest_words = lev_words[:20]

        conf = os.path.join(d, "dictd", "dictd.conf")
        with open(conf, "w") as f:
            f.write('database synth { data "%s.dict.dz" index "%s.index" }\n' % (base, base))
        dport = free_port()
        dictd_proc = subprocess.Popen([dictd, "--config", conf, "--port", str(dport), "--listen-to",
                                       "127.0.0.1", "-d", "nodetach"],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        serve = subprocess.Popen([lexora, "--db", d, "serve", "--http", "127.0.0.1:0", "--dict", "127.0.0.1:0",
                                  "--threads", "1"],
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            line = serve.stdout.readline()
            lport = int(re.search(r"dict on port (\d+)", line).group(1))
            for _ in range(100):
                try:
                    DictClient(dport).close()
                    break
                except OSError:
                    time.sleep(0.05)
            lclient = DictClient(lport)
            results = {}
            for strategy, words in (("lev", lev_words), ("re", re_words)):
                # One pass each first: the pages of both databases warm.
                lfound = sum(lclient.match("lexora", strategy, w) for w in words)
                dfound = dictd_cpu_per_query(dport, dictd_proc.pid, strategy, words)[1]
                ours, theirs = [], []
                for r in range(args.rounds):
                    order = [0, 1] if r % 2 == 0 else [1, 0]
                    for o in order:
                        if o == 0:
                            ours.append(server_cpu_per_query(lclient, serve.pid, "lexora", strategy, words)[0])
                        else:
                            theirs.append(dictd_cpu_per_query(dport, dictd_proc.pid, strategy, words)[0])
                results[strategy] = (statistics.median(ours), statistics.median(theirs), lfound, dfound)
            lclient.close()
        finally:
            serve.terminate()
            dictd_proc.terminate()
            serve.wait()
            dictd_proc.wait()

        idx = os.path.join(d, "noun.idx")
        trie = os.path.join(d, "suggest.trie")
        walls = {"suggest": [], "look": [], "suggest, no index file": []}
        cpus = {k: [] for k in walls}
        for r in range(args.rounds):
            for w in suggest_words:
                for name, argv in (("suggest", [lexora, "--db", d, "suggest", w]), ("look", ["look", w, idx])):
                    wall, cpu = run_children(argv)
                    walls[name].append(wall)
                    cpus[name].append(cpu)
        os.rename(trie, trie + ".aside")
        try:
            for w in suggest_words[:5]:
                wall, cpu = run_children([lexora, "--db", d, "suggest", w])
                walls["suggest, no index file"].append(wall)
                cpus["suggest, no index file"].append(cpu)
        finally:
            os.rename(trie + ".aside", trie)

        for strategy in ("lev", "re"):
            ours, theirs, lfound, dfound = results[strategy]
            rows.append(("DICT MATCH %s%s, %d synsets" % (strategy, " (literal prefix)" if strategy == "re" else "", size),
                         "%.1f µs CPU" % ours, "dictd %.1f µs CPU" % theirs, theirs / ours,
                         "matches: %d ours, %d dictd's" % (lfound, dfound)))
        look_wall = statistics.median(walls["look"])
        for name in ("suggest", "suggest, no index file"):
            rows.append(("lexora %s, %d synsets (whole process)" % (name, size),
                         "%.2f ms wall" % (statistics.median(walls[name]) * 1e3),
                         "look %.2f ms wall" % (look_wall * 1e3),
                         statistics.median(walls[name]) / look_wall, "CPU %.2f ms vs %.2f ms" % (
                             statistics.median(cpus[name]) * 1e3, statistics.median(cpus["look"]) * 1e3)))
    print("| measure | lexora | anchor | ratio | note |")
    print("|---|---|---|---|---|")
    for name, ours, theirs, ratio, note in rows:
        print("| %s | %s | %s | %.2f | %s |" % (name, ours, theirs, ratio, note))
    print("\nDICT rows: ratio = anchor / lexora (above 1: lexora spends less). "
          "Whole-process rows: ratio = lexora / anchor (the target is at most 3).")


if __name__ == "__main__":
    main()
