"""Database.match: the strategies of `lexora match` from Python."""

import json

import pytest

from conftest import LEXORA_CMD, SAMPLE_DICT, run


@pytest.mark.parametrize("strategy,query", [
    ("prefix", "do"), ("exact", "HOT_DOG"), ("suffix", "dog"), ("lev", "dgo"),
    ("re", "^dog(ma|gy)$"), ("soundex", "dog"), ("word", "dog"), ("last", "dog"),
])
def test_same_lemmas_as_the_command(db, strategy, query):
    out = run([LEXORA_CMD, "--db", SAMPLE_DICT, "match", "-s", strategy, "--json", "--limit", "50", query])
    assert json.loads(out.stdout)["matches"] == db.match(query, strategy, limit=50)


def test_defaults_limit_and_errors(db):
    assert db.match("dog")[:2] == ["dog", "dog-and-pony show"]
    assert db.match("d", limit=3) == db.match("d", "prefix", 100)[:3]
    assert db.match(b"dog", strategy="exact") == ["dog"]
    assert db.match("dog", limit=0) == []
    with pytest.raises(ValueError, match="unknown strategy"):
        db.match("dog", "nosuch")
    with pytest.raises(ValueError, match="does not compile"):
        db.match("(dog", "re")
    with pytest.raises(ValueError):
        db.match("dog", limit=-1)
    with pytest.raises(TypeError):
        db.match(3)


def test_closed_database_raises():
    import lexora
    d = lexora.open(SAMPLE_DICT)
    d.close()
    with pytest.raises(lexora.DatabaseError):
        d.match("dog")
