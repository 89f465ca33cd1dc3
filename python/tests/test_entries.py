"""Entries, synsets, words, pointers and frames against the lexicon source."""

import gc
import types

import pytest

import lexora
from conftest import LEXICON, SAMPLE_DICT
from lexicon_source import lemma_of, read_lexicon

RELATION = {"!": "antonym", "@": "hypernym", "~": "hyponym", "*": "entailment", ">": "cause",
            "#m": "member_holonym", "#s": "substance_holonym", "#p": "part_holonym",
            "%m": "member_meronym", "%s": "substance_meronym", "%p": "part_meronym",
            "=": "attribute", "<": "participle", "\\": "pertainym", "^": "see_also",
            "&": "similar"}
INVERSE = {"!": "!", "@": "~", "~": "@", "#m": "%m", "#s": "%s", "#p": "%p",
           "%m": "#m", "%s": "#s", "%p": "#p", "=": "=", "&": "&"}
TYPE_LETTER = {"noun": "n", "verb": "v", "adj": "a", "adv": "r"}

# Words of the sample lexicon that show each kind of field: several senses
# with ranks, collocations, lexical pointers, adjective markers and
# satellites, pertainyms, verb frames given to one word.
EXAMPLES = [("dog", "noun"), ("dog", "verb"), ("hot dog", "noun"), ("giant", "adj"),
            ("galore", "adj"), ("big", "adj"), ("doggedly", "adv"), ("walk", "verb"),
            ("improve", "verb"), ("show off", "verb")]


@pytest.fixture(scope="module")
def source():
    return read_lexicon(LEXICON)


def record_of(source, synset):
    """The source record a database synset was compiled from (same file, gloss, words)."""
    found = [r for r in source.values()
             if r.lexfile == synset.lexfile and r.gloss == synset.gloss
             and [w[0] for w in r.words] == [w.word for w in synset.words]]
    assert len(found) == 1, (synset, [r.id for r in found])
    return found[0]


def synset_matches(synset, rec):
    return synset is not None and synset.pos == rec.pos and \
        [w.word for w in synset.words] == [w[0] for w in rec.words]


def expected_pointers(source, rec):
    """(symbol, source word, target word, target record) of each pointer written in `rec`."""
    out = []
    for symbol, tid, tword, from_word in rec.pointers:
        target = source[tid]
        if from_word:
            src = rec.word_number(from_word)
        elif tword:
            src = 1  # a lexical pointer leaves the single word of its synset
        else:
            src = 0
        out.append((symbol, src, target.word_number(tword) if tword else 0, target))
    if rec.head:
        out.append(("&", 0, 0, source[rec.head]))
    return out


def find_pointer(synset, symbol, src, tgt, target_rec):
    for p in synset.pointers:
        if (p.symbol, p.source, p.target) == (symbol, src, tgt) and \
                synset_matches(p.synset(), target_rec):
            return p
    return None


@pytest.mark.parametrize("word,pos", EXAMPLES)
def test_example_word_field_by_field(db, source, word, pos):
    lemma = lemma_of(word)
    holding = [r for r in source.values() if r.pos == pos and lemma in r.lemmas]
    entries = db.define(word, pos)
    assert [(e.lemma, e.pos) for e in entries] == [(word, pos)]
    entry = entries[0]
    assert entry.sense_count == len(holding) == len(entry.senses)

    recs = [record_of(source, s) for s in entry.senses]
    assert sorted(r.id for r in recs) == sorted(r.id for r in holding)
    # Ranked senses come first, by rank.
    ranks = [next(w[3] for w in r.words if lemma_of(w[0]) == lemma) for r in recs]
    given = [k for k in ranks if k is not None]
    assert ranks[:len(given)] == sorted(given)

    for k, (sense, rec) in enumerate(zip(entry.senses, recs), start=1):
        assert sense.sense == k
        assert (sense.pos, sense.lexfile) == (rec.pos, rec.lexfile)
        assert sense.type == ("s" if rec.head else TYPE_LETTER[pos])
        assert sense.gloss == rec.gloss
        assert [(w.word, w.marker) for w in sense.words] == [(w[0], w[1]) for w in rec.words]
        for w, (_, _, lexid, _) in zip(sense.words, rec.words):
            if lexid is not None:
                assert w.lexid == lexid
        assert db.synset(pos, sense.offset) == sense

        for symbol, src, tgt, target in expected_pointers(source, rec):
            p = find_pointer(sense, symbol, src, tgt, target)
            assert p is not None, (rec.id, symbol, target.id)
            assert (p.relation, p.pos) == (RELATION[symbol], target.pos)
            if symbol in INVERSE:  # the compiler wrote the way back
                back = p.synset()
                assert any(q.symbol == INVERSE[symbol] and q.offset == sense.offset
                           and (q.source, q.target) == (tgt, src) for q in back.pointers), \
                    (target.id, rec.id)

        frames = sorted((f.frame, f.word) for f in sense.frames)
        assert frames == sorted((n, rec.word_number(who) if who else 0) for n, who in rec.frames)
        assert all(f.text for f in sense.frames)

        d = sense.to_dict()
        assert list(d) == ["sense", "offset", "lexfile", "type", "words", "gloss", "pointers",
                           "frames"]
        assert d["sense"] == k and d["offset"] == sense.offset
        assert d["words"] == [{"word": w.word, "lexid": w.lexid, "marker": w.marker}
                              for w in sense.words]
        assert d["pointers"] == [p.to_dict() for p in sense.pointers]
        assert d["frames"] == [{"frame": f.frame, "word": f.word, "text": f.text}
                               for f in sense.frames]
    assert entry.to_dict() == {"lemma": word, "pos": pos, "sense_count": entry.sense_count,
                               "senses": [s.to_dict() for s in entry.senses]}


def test_define_reaches_base_forms_in_part_of_speech_order(db):
    assert [(e.lemma, e.pos) for e in db.define("dogs")] == [("dog", "noun"), ("dog", "verb")]
    assert [(e.lemma, e.pos) for e in db.define("Hot Dog", "noun")] == [("hot dog", "noun")]
    assert [e.pos for e in db.define("dog", 2)] == ["verb"]
    assert db.define("xyzzy") == []
    assert db.define("dogs", "adv") == []


def test_related_and_closure_follow_hypernyms(db, source):
    dog = db.define("dog", "noun")[0].senses[0]
    parents = dog.related("hypernym")
    assert [record_of(source, s).id for s in parents] == ["canine.n.01"]

    walk = dog.closure("hypernym")
    assert isinstance(walk, types.GeneratorType)
    chain = list(walk)
    ids = [record_of(source, s).id for s in chain]
    assert ids[:3] == ["canine.n.01", "mammal.n.01", "vertebrate.n.01"]
    assert len(set(chain)) == len(chain) and dog not in chain
    assert list(dog.closure("hypernym", depth=1)) == parents
    assert list(dog.closure("hypernym", depth=0)) == []
    # Breadth first: every hyponym of dog's parent comes before theirs.
    canine = parents[0]
    below = list(canine.closure("hyponym"))
    first = canine.related("hyponym")
    assert below[:len(first)] == first
    assert dog in below


def test_closure_checks_its_arguments_at_the_call(db):
    dog = db.define("dog", "noun")[0].senses[0]
    for args, error in [(("hypernyms",), ValueError), (("hypernyms", 0), ValueError),
                        (("hypernym", -1), ValueError), (("hypernym", 1.5), TypeError)]:
        with pytest.raises(error):
            dog.closure(*args)
    with pytest.raises(ValueError):
        dog.related("is_a")


def test_values_outlive_their_database():
    db = lexora.open(SAMPLE_DICT)
    entries = db.define("dog")
    with lexora.open(SAMPLE_DICT) as other:
        pointer = other.define("dog", "noun")[0].senses[0].pointers[0]
    db.close()
    del db
    gc.collect()
    sense = entries[0].senses[0]
    assert sense.pointers[0].synset() is not None
    assert pointer.synset() is not None
    assert len(list(sense.closure("hypernym"))) >= 3
    assert other.closed
    with pytest.raises(lexora.DatabaseError, match="closed"):
        other.define("dog")


def test_suggest_complete_base_forms(db):
    found = db.suggest("dgo")
    [dog] = [s for s in found if s.lemma == "dog"]
    assert dog.to_dict() == {"lemma": "dog", "distance": 1, "pos": ["noun", "verb"],
                             "senses": dog.senses}
    assert [s.distance for s in found] == sorted(s.distance for s in found)
    assert all(s.lemma != "dgo" for s in found)
    assert len(db.suggest("dgo", limit=1)) == 1

    lemmas = db.complete("dog")
    assert lemmas and all(w.startswith("dog") for w in lemmas)
    assert lemmas == sorted(lemmas, key=lambda w: w.encode()) and len(set(lemmas)) == len(lemmas)
    assert len(db.complete("d", limit=3)) == 3
    assert db.complete("dog", limit=0) == []

    assert db.base_forms("dogs", "noun") == ["dog"]
    assert db.base_forms("dogs", 2) == ["dog"]


@pytest.mark.parametrize("call,error", [
    (lambda db: db.define("dog", "noun phrase"), ValueError),
    (lambda db: db.define("dog", 5), ValueError),
    (lambda db: db.define("dog", True), TypeError),
    (lambda db: db.define(42), TypeError),
    (lambda db: db.synset("noun", "12"), TypeError),
    (lambda db: db.base_forms("dogs", None), TypeError),
    (lambda db: db.suggest("dog", limit=-1), ValueError),
    (lambda db: db.complete("dog", limit=-5), ValueError),
    (lambda db: db.lx("dog", 3), TypeError),
    (lambda db: db.lx("dog\0", "-synsn"), ValueError),
    # NUL bytes and counts past what an int holds are refused by every call.
    (lambda db: db.define("d\0g"), ValueError),
    (lambda db: db.define(b"d\0g", "noun"), ValueError),
    (lambda db: db.suggest("d\0g"), ValueError),
    (lambda db: db.complete("d\0"), ValueError),
    (lambda db: db.base_forms("dogs\0", "noun"), ValueError),
    (lambda db: lexora.open("/tmp\0x"), ValueError),
    (lambda db: db.suggest("dog", limit=-2**70), ValueError),
    (lambda db: db.suggest("dog", limit="3"), TypeError),
    (lambda db: db.complete("dog", limit=True), TypeError),
    (lambda db: db.define("\ud800"), UnicodeEncodeError),
    (lambda db: db.define(), TypeError),
    (lambda db: db.define("dog", "noun", 1), TypeError),
    (lambda db: db.define("dog", word="dog"), TypeError),
    (lambda db: db.define("dog", part="noun"), TypeError),
    (lambda db: lexora.Database.define("dog"), TypeError),
])
def test_bad_arguments_raise_clear_errors(db, call, error):
    with pytest.raises(error):
        call(db)


def test_odd_but_valid_lookups_return_nothing(db):
    assert db.synset("noun", -1) is None
    assert db.synset("noun", 2**40) is None
    assert db.synset("verb", 1) is None  # inside the file's notice
    assert db.define("") == []
    assert list(map(repr, db.suggest("dog", limit=2**63))) == list(map(repr, db.suggest("dog", limit=1000)))
    assert db.define(b"dog")[0].lemma == "dog"


def test_define_takes_its_arguments_by_position_or_name(db):
    def shown(entries):
        return [(e.lemma, e.pos) for e in entries]

    verb = [("dog", "verb")]
    assert shown(db.define("dog", "verb")) == verb
    assert shown(db.define("dog", pos="verb")) == verb
    assert shown(db.define(word="dog", pos="verb")) == verb
    assert shown(db.define(pos="verb", word="dog")) == verb
    assert shown(db.define("dog", None)) == shown(db.define("dog"))
    assert shown(lexora.Database.define(db, "dog", "verb")) == verb
    assert all(type(e) is lexora.Entry for e in db.define("dog"))
    assert "define(word, pos=None)" in lexora.Database.define.__doc__


def test_open_names_what_failed(tmp_path):
    missing = tmp_path / "nowhere"
    with pytest.raises(lexora.DatabaseError) as info:
        lexora.open(missing)
    message = str(info.value)
    assert str(missing) in message and "noun" in message
    with lexora.open() as db:  # LXSEARCHDIR
        assert db.directory == lexora.default_directory()
        assert db.define("dog")
