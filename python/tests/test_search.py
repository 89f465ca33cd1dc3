"""Database.search: the hits, their to_dict() against `lexora search --json`,
argument errors, and the GIL left free while a session builds its index."""

import json
import os
import subprocess
import sys
import threading
import time

import pytest

import lexora
from conftest import LEXORA_CMD, LXDB, SAMPLE_DICT, run


@pytest.mark.skipif(not os.path.exists(LEXORA_CMD), reason="the lexora program is not built in this tree")
@pytest.mark.parametrize("query,limit,pos", [("animal that barks", 10, None), ("Logs, fireplace!", 3, "noun"),
                                             ("dog", 5, "verb"), ("qqqqqq", 10, None)])
def test_to_dict_equals_lexora_search_json(db, query, limit, pos):
    args = [LEXORA_CMD, "--db", SAMPLE_DICT, "search", query, "--limit", str(limit), "--json"]
    proc = run(args + (["--pos", pos] if pos else []))
    expected = json.loads(proc.stdout)
    hits = db.search(query, limit=limit, pos=pos)
    got = {"query": query, "results": [h.to_dict() for h in hits]}
    assert json.dumps(got) == json.dumps(expected)
    assert proc.returncode == (0 if hits else 1)


def test_hits_carry_synsets_and_scores(db):
    hits = db.search(b"animal that barks")
    assert len(hits) == 10
    assert hits[0].synset == db.synset("noun", hits[0].offset)
    assert hits[0].synset.words[0].word == "dog"
    assert [h.score for h in hits] == sorted((h.score for h in hits), reverse=True)
    assert all(h.pos == h.synset.pos for h in hits)
    assert db.search("") == [] and db.search("dog", limit=0) == []
    assert {h.pos for h in db.search("dog", pos=2)} == {"verb"}
    with pytest.raises(ValueError):
        db.search("dog", pos="pronoun")
    with pytest.raises(ValueError):
        db.search("dog", limit=-1)
    with pytest.raises(TypeError):
        db.search(3)
    closed = lexora.open(SAMPLE_DICT)
    hit = closed.search("geese")[0]
    closed.close()
    assert hit.synset.words[0].word == "goose"  # the hit keeps its session
    with pytest.raises(lexora.DatabaseError):
        closed.search("dog")


def test_the_gil_is_free_while_the_index_is_built(tmp_path):
    out = tmp_path / "db"
    subprocess.run([LXDB, "synth", str(out), "--synsets", "60000"], check=True, capture_output=True)
    fresh = lexora.open(str(out))
    done = threading.Event()
    ticks = [0]
    during = []

    # The counter hands the GIL over at every step; with a long switch
    # interval nothing else takes it from the searching thread, so the counter
    # moves during the search only when the search lets the GIL go.
    def count():
        while not done.is_set():
            ticks[0] += 1
            time.sleep(0)

    def search():
        before = ticks[0]
        fresh.search("the widest class")
        during.append(ticks[0] - before)

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000)
    try:
        counter = threading.Thread(target=count)
        counter.start()
        searching = threading.Thread(target=search)
        searching.start()
        searching.join()
        done.set()
        counter.join()
    finally:
        sys.setswitchinterval(interval)
    assert during[0] > 0
