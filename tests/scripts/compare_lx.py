#!/usr/bin/python3
"""Runs two builds of lx over every search type of every lemma of a database
and reports every difference in standard output, error stream or exit status.

    compare_lx.py OLD_LX NEW_LX DICT [--share N] [--jobs J] [--lxdebug]

For each lemma of each index file it runs the overview (no search type), all
the search types of the lemma's part of speech in one command, the same with
-g -a -n1, and each hyponym tree on its own. --share N takes every Nth lemma
(for a large synthetic database). Exit status 0 when the builds agree, 1 when
they differ, 2 on a usage error.
"""

import argparse
import concurrent.futures
import os
import re
import subprocess
import sys

LETTERS = {"noun": "n", "verb": "v", "adj": "a", "adv": "r"}


def search_types(lx):
    """The search options lx lists in its usage, expanded per part of speech."""
    usage = subprocess.run([lx], capture_output=True, env=os.environ).stdout.decode(
        "latin-1") + subprocess.run([lx], capture_output=True).stderr.decode("latin-1")
    per_pos = {letter: [] for letter in LETTERS.values()}
    for m in re.finditer(r"-([a-z]{4})(?:\{([nvar|]+)\}|([nvar]))", usage):
        base, choice, single = m.group(1), m.group(2), m.group(3)
        for letter in (choice.split("|") if choice else [single]):
            option = "-" + base + letter
            if option not in per_pos[letter]:
                per_pos[letter].append(option)
    # The alternative spelling on the same line (-hypo{n|v}, -tree{n|v}).
    for m in re.finditer(r", -([a-z]{4})\{([nvar|]+)\}", usage):
        for letter in m.group(2).split("|"):
            option = "-" + m.group(1) + letter
            if option not in per_pos[letter]:
                per_pos[letter].append(option)
    return per_pos


def lemmas(dictdir, share):
    for pos, letter in LETTERS.items():
        with open(os.path.join(dictdir, pos + ".idx"), "rb") as f:
            for k, line in enumerate(f):
                if line.startswith(b" ") or k % share:
                    continue
                yield letter, line.split(b" ", 1)[0].decode("latin-1")


def commands(dictdir, share, per_pos):
    for letter, lemma in lemmas(dictdir, share):
        options = per_pos[letter]
        yield [lemma]
        yield [lemma] + options
        yield [lemma, "-g", "-a", "-n1"] + options
        for option in options:
            if option[1:5] in ("tree", "hmer", "hhol", "coor"):
                yield [lemma, option]


def run(lx, args, env):
    p = subprocess.run([lx] + args, capture_output=True, env=env, timeout=120)
    return p.returncode, p.stdout, p.stderr


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("old_lx")
    ap.add_argument("new_lx")
    ap.add_argument("dict")
    ap.add_argument("--share", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--lxdebug", action="store_true", help="run with LXDEBUG=1")
    a = ap.parse_args()
    env = dict(os.environ, LXSEARCHDIR=a.dict)
    env.pop("LXDEBUG", None)
    if a.lxdebug:
        env["LXDEBUG"] = "1"
    per_pos = search_types(a.old_lx)
    if per_pos != search_types(a.new_lx):
        print("the two builds list different search types")
        return 1
    cmds = list(commands(a.dict, a.share, per_pos))
    differ = 0
    out_bytes = 0
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        olds = pool.map(lambda c: run(a.old_lx, c, env), cmds)
        news = pool.map(lambda c: run(a.new_lx, c, env), cmds)
        for cmd, old, new in zip(cmds, olds, news):
            out_bytes += len(old[1]) + len(old[2])
            if old != new:
                differ += 1
                if differ <= 10:
                    print("differs: lx", " ".join(cmd))
    print("%d commands, %d bytes of output compared, %d differ" % (len(cmds), out_bytes, differ))
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
