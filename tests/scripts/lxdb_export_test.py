#!/usr/bin/python3
"""lxdb export read back by the tools it is meant for: every JSON Lines record
with json, the CSV with Python's csv module, the Turtle with rdflib and
SPARQL counts, each against the counts `lxdb check` gives.

    lxdb_export_test.py LXDB DB_DIR WORK_DIR
"""
import csv
import io
import json
import os
import re
import subprocess
import sys

import rdflib

LXDB, SAMPLE, WORK = sys.argv[1:4]
os.makedirs(WORK, exist_ok=True)


def run(*args):
    r = subprocess.run([LXDB, *args], capture_output=True, check=False)
    assert r.returncode == 0, (args, r.stderr.decode(errors="replace"))
    return r.stdout


def counts(db):
    out = run("check", db).decode()
    m = re.search(r"clean \((\d+) synsets, (\d+) index entries, (\d+) senses\)", out)
    assert m, out
    return tuple(int(x) for x in m.groups())


def check(db):
    synsets, entries, senses = counts(db)

    records = [json.loads(line) for line in run("export", db, "--format", "jsonl").decode().splitlines()]
    assert len(records) == synsets
    for r in records:
        assert r["pos"] in ("noun", "verb", "adj", "adv")
        assert len(r["sense_keys"]) == len(r["words"])
        for p in r["pointers"]:
            assert p["pos"] in ("noun", "verb", "adj", "adv") and isinstance(p["offset"], int)
    keys = {k for r in records for k in r["sense_keys"]}
    assert len(keys) == senses

    text = run("export", db, "--format", "csv").decode()
    assert "\r\n" in text  # RFC 4180 line ends
    rows = list(csv.reader(io.StringIO(text, newline="")))
    assert rows[0] == ["lemma", "pos", "sense", "sense_key", "offset", "lexfile", "gloss"]
    assert len(rows) == senses + 1 and all(len(r) == 7 for r in rows)
    assert {r[3] for r in rows[1:]} == keys
    assert all(r[3].startswith(r[0].replace(" ", "_") + "%") for r in rows[1:])

    ttl = os.path.join(WORK, "db.ttl")
    run("export", db, "--format", "ontolex", "-o", ttl)
    g = rdflib.Graph()
    g.parse(ttl, format="turtle")

    def count(pattern):
        q = ("PREFIX ontolex: <http://www.w3.org/ns/lemon/ontolex#> "
             "PREFIX skos: <http://www.w3.org/2004/02/skos/core#> "
             "PREFIX rdfs: <http://www.w3.org/2000/01/rdf-schema#> "
             "SELECT (COUNT(*) AS ?n) WHERE { %s }" % pattern)
        return int(list(g.query(q))[0][0])

    assert count("?c a ontolex:LexicalConcept") == synsets
    assert count("?s a ontolex:LexicalSense") == senses
    assert count("?e a ontolex:LexicalEntry") == entries
    assert count("?s ontolex:isLexicalizedSenseOf ?c . ?c a ontolex:LexicalConcept") == senses
    assert count("<urn:lexora:relation:hypernym> rdfs:subPropertyOf skos:broader") == 1
    # The same database gives the same IRIs, run after run.
    again = os.path.join(WORK, "again.ttl")
    run("export", db, "--format", "ontolex", "-o", again)
    assert open(ttl, "rb").read() == open(again, "rb").read()


check(SAMPLE)
synth = os.path.join(WORK, "synth")
subprocess.run(["rm", "-rf", synth], check=True)
run("synth", synth, "--synsets", "2000", "--seed", "5")
check(synth)
print("ok")
