#!/usr/bin/python3
"""Instructions and atomic read-modify-writes (lock-prefixed instructions and
xchg with memory) per query of a warmed session, counted with callgrind over
one pass of instruction_pass, in a process with threads:

    bench/atomic_count.py BUILD DIR [QUERY ...]

BUILD is a build directory (BUILD/instruction_pass), DIR a database
(`lxdb synth DIR --seed 1`), QUERY one of instruction_pass's queries (all of
them when none is named). A query that writes nothing shared runs no atomic
outside the allocator's lock of the thread's own arena; each site is listed
with its function, so that anything else shows where it is. Needs valgrind
and objdump.
"""
import collections
import os
import re
import subprocess
import sys
import tempfile

QUERIES = ['runlx', 'describe', 'fulltext', 'similarity', 'mostsimilar', 'match', 'suggest',
           'complete']
COST = re.compile(r'^([0-9a-fx+*-][0-9a-fx]*)\s+\S+\s+(\d+)')
NAME = re.compile(r'^(c?)(ob|fn|fl|fi|fe)=\((\d+)\)(?: (.*))?$')


def executions(profile):
    """(object, address) -> times executed, from a --dump-instr=yes profile."""
    counts = collections.Counter()
    objects = {}
    ob = None
    addr = 0
    after_call = False
    with open(profile, errors='replace') as f:
        for line in f:
            m = NAME.match(line)
            if m:
                called, kind, ident, name = m.groups()
                if kind == 'ob':
                    if name is not None:
                        objects[ident] = name
                    if not called:
                        ob = objects.get(ident)
                continue
            if line.startswith('calls='):
                after_call = True  # the next line holds the call's inclusive cost
                continue
            m = COST.match(line)
            if not m:
                continue
            a = m.group(1)
            if a.startswith('0x'):
                addr = int(a, 16)
            elif a[0] in '+-':
                step = int(a[1:], 16) if a[1:].startswith('0x') else int(a[1:])
                addr += step if a[0] == '+' else -step
            if after_call:
                after_call = False
                continue
            counts[(ob, addr)] += int(m.group(2))
    return counts


def atomic_sites(obj):
    """address -> (function, mnemonic) of every atomic read-modify-write in obj."""
    out = subprocess.run(['objdump', '-d', '--no-show-raw-insn', '-C', obj],
                         capture_output=True, text=True, check=True).stdout
    sites, fn = {}, ''
    for line in out.splitlines():
        m = re.match(r'^[0-9a-f]+ <(.*)>:$', line)
        if m:
            fn = m.group(1)
            continue
        m = re.match(r'^\s*([0-9a-f]+):\s*(\S+)\s*(.*)$', line)
        if not m:
            continue
        op, args = m.group(2), m.group(3)
        if op == 'lock' or (op.startswith('xchg') and '(' in args):
            sites[int(m.group(1), 16)] = (fn, (op + ' ' + args.split()[0]) if args else op)
    return sites


def count(build, db, query):
    with tempfile.TemporaryDirectory() as tmp:
        profile = os.path.join(tmp, 'callgrind.out')
        run = subprocess.run(
            ['valgrind', '--tool=callgrind', '--dump-instr=yes', '--callgrind-out-file=' + profile,
             '--toggle-collect=*counted_pass*', os.path.join(build, 'instruction_pass'),
             db, query, 'threaded'], capture_output=True, text=True)
        if run.returncode != 0:
            sys.exit(run.stderr + run.stdout)
        calls = int(run.stdout.split()[0])
        counts = executions(profile)
    total = sum(counts.values())
    per_site = collections.Counter()
    for ob in {ob for ob, _ in counts}:
        if not ob or not os.path.isfile(ob):
            continue
        for addr, (fn, op) in atomic_sites(ob).items():
            n = counts.get((ob, addr), 0)
            if n:
                per_site[(os.path.basename(ob), fn[:80], op)] += n
    atomics = sum(per_site.values())
    print(f'{query}: {total / calls:,.0f} instructions, {atomics / calls:.2f} atomics per call')
    for (ob, fn, op), n in per_site.most_common(8):
        print(f'  {n / calls:8.2f}  {ob}  {fn}  [{op}]')


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    for q in sys.argv[3:] or QUERIES:
        count(sys.argv[1], sys.argv[2], q)


main()
