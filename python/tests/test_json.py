"""to_dict() against the JSON documents of the lexora command."""

import json
import os

import pytest

from conftest import LEXORA_CMD, SAMPLE_DICT, run

pytestmark = pytest.mark.skipif(not os.path.exists(LEXORA_CMD),
                                reason="the lexora program is not built in this tree")

QUERIES = [("dog", None), ("dogs", None), ("Hot Dog", None), ("dog", "verb"), ("giant", None),
           ("galore", None), ("doggedly", None), ("walk", None), ("improve", "verb"),
           ("big", "adj"), ("houndlets", None), ("dgo", None), ("xyzzyq", None)]


def lexora_json(*args):
    proc = run([LEXORA_CMD, "--db", SAMPLE_DICT, *args, "--json"])
    assert proc.returncode in (0, 1), proc.stderr
    return json.loads(proc.stdout)


@pytest.mark.parametrize("word,pos", QUERIES)
def test_define_to_dict_equals_lexora_define_json(db, word, pos):
    args = ["define", word] + (["--pos", pos] if pos else [])
    expected = lexora_json(*args)
    entries = db.define(word, pos)
    got = {"query": word, "entries": [e.to_dict() for e in entries]}
    if not entries:
        got["suggestions"] = [s.to_dict() for s in db.suggest(word)]
    assert got == expected
    # The same names in the same order, not only the same values.
    assert json.dumps(got) == json.dumps(expected)


@pytest.mark.parametrize("word", ["dgo", "hund", "cannine"])
def test_suggest_to_dict_equals_lexora_suggest_json(db, word):
    expected = lexora_json("suggest", word)
    assert {"query": word, "suggestions": [s.to_dict() for s in db.suggest(word)]} == expected


@pytest.mark.parametrize("prefix", ["dog", "hot d", "z"])
def test_complete_equals_lexora_complete_json(db, prefix):
    assert {"prefix": prefix, "lemmas": db.complete(prefix)} == lexora_json("complete", prefix)


def test_bytes_not_utf8_read_as_the_json_escapes_them(dict_copy):
    import lexora
    p = dict_copy / "noun.dat"
    b = p.read_bytes()
    at = b.index(b" | a four-legged animal") + 3
    p.write_bytes(b[:at] + b"\xc3\xa9\xff\x80" + b[at + 4:])
    proc = run([LEXORA_CMD, "--db", str(dict_copy), "define", "dog", "--json"])
    expected = json.loads(proc.stdout)
    got = [e.to_dict() for e in lexora.open(dict_copy).define("dog")]
    assert got == expected["entries"]
    assert got[0]["senses"][0]["gloss"].startswith("\u00e9\u00ff\u0080")
