"""Taxonomy and similarity from Python: hand-worked values on a small lexicon
(a diamond below two roots, a verb pair, an adjective), and most_similar
against scoring every synset of the sample database."""

import math
import os
import subprocess

import pytest

import lexora
from conftest import LXDB, SAMPLE_DICT

NOUNS = """\
thing.n: thing
    gloss: whatever there is
object.n: object
    gloss: a thing one can touch
    @ thing.n
animal.n: animal
    gloss: an object that moves
    @ object.n
pet.n: pet
    gloss: an object kept for company
    @ object.n
dog.n: dog
    gloss: an animal that barks
    @ animal.n
    @ pet.n
cat.n: cat
    gloss: an animal that purrs
    @ animal.n
idea.n: idea
    gloss: what is only thought
"""
VERBS = """\
move.v: move
    gloss: go somewhere
    frames: 2
dash.v: dash
    gloss: move fast
    @ move.v
    frames: 2
"""
ADJS = "crimson.a: crimson\n    gloss: deep red\n"

N = 7  # nouns


def ic(hypo):
    return 1 - math.log(hypo + 1) / math.log(N)


@pytest.fixture(scope="module")
def small(tmp_path_factory):
    base = tmp_path_factory.mktemp("small")
    src = base / "src"
    src.mkdir()
    (src / "noun.Tops").write_text(NOUNS)
    (src / "verb.motion").write_text(VERBS)
    (src / "adj.all").write_text(ADJS)
    subprocess.run([LXDB, "build", str(src), str(base / "db")], check=True, capture_output=True)
    return lexora.open(base / "db")


def first(db, word, pos):
    return db.define(word, pos)[0].senses[0]


def test_depth_and_information_content(small):
    want = {"thing": (1, 5), "object": (2, 4), "animal": (3, 2), "pet": (3, 1), "dog": (4, 0),
            "cat": (4, 0), "idea": (1, 0)}
    for word, (depth, hypo) in want.items():
        s = first(small, word, "noun")
        assert s.depth == depth, word
        assert s.information_content == pytest.approx(ic(hypo)), word
    crimson = first(small, "crimson", "adj")
    assert crimson.depth is None and crimson.information_content is None


def test_measures_of_a_pair(small):
    dog, cat = first(small, "dog", "noun"), first(small, "cat", "noun")
    want = {"path": 1 / 3, "lch": -math.log(3 / (2 * (4 + 1))), "wup": 2 * 3 / (2 + 2 * 3),
            "res": ic(2), "lin": 2 * ic(2) / (ic(0) + ic(0)), "jcn": 1 / (ic(0) + ic(0) - 2 * ic(2))}
    for measure, value in want.items():
        assert dog.similarity(cat, measure) == pytest.approx(value), measure
        assert cat.similarity(dog, measure) == dog.similarity(cat, measure), measure
    assert dog.similarity(dog, "jcn") == math.inf
    assert dog.similarity(dog, "wup") == 1.0
    assert [s.words[0].word for s in dog.lowest_common_hypernyms(cat)] == ["animal"]
    assert dog.shortest_path_distance(cat) == 2
    idea = first(small, "idea", "noun")
    assert dog.lowest_common_hypernyms(idea) == []
    assert dog.shortest_path_distance(idea) == 4 + 1
    assert dog.similarity(idea, "wup") == 0.0


def test_no_measure_across_parts_of_speech_or_for_adjectives(small):
    dog, dash = first(small, "dog", "noun"), first(small, "dash", "verb")
    crimson = first(small, "crimson", "adj")
    for measure in ("path", "lch", "wup", "res", "lin", "jcn"):
        assert dog.similarity(dash, measure) is None
        assert crimson.similarity(crimson, measure) is None
    assert dog.shortest_path_distance(dash) is None
    assert dog.lowest_common_hypernyms(dash) == []
    assert crimson.hypernym_paths() == []
    assert small.most_similar(crimson) == []
    move = first(small, "move", "verb")
    assert dash.similarity(move, "path") == pytest.approx(1 / 2)


def test_hypernym_paths_root_first(small):
    dog = first(small, "dog", "noun")
    paths = [[s.words[0].word for s in p] for p in dog.hypernym_paths()]
    assert paths == [["thing", "object", "animal", "dog"], ["thing", "object", "pet", "dog"]]


def test_bad_arguments(small):
    dog = first(small, "dog", "noun")
    with pytest.raises(ValueError):
        dog.similarity(dog, "cosine")
    with pytest.raises(TypeError):
        dog.similarity("dog", "wup")
    with pytest.raises(ValueError):
        small.most_similar(dog, "wup", -1)


def sample_offsets(pos):
    with open(os.path.join(SAMPLE_DICT, pos + ".dat"), "rb") as f:
        return [int(line.split(b" ", 1)[0]) for line in f if line[:1].isdigit()]


@pytest.mark.parametrize("measure", ["path", "lch", "wup", "res", "lin", "jcn"])
def test_most_similar_is_scoring_every_synset(db, measure):
    synsets = [db.synset("noun", off) for off in sample_offsets("noun")]
    for s in synsets[::7]:
        scored = sorted(((t.similarity(s, measure), t.offset) for t in synsets if t != s),
                        key=lambda p: (-p[0], p[1]))
        got = db.most_similar(s, measure, 12)
        assert [(score, t.offset) for t, score in got] == scored[:12]


def test_threads_share_the_tables():
    """Threads that meet a fresh session's taxonomy at once (the GIL released
    while the tables are built and while most_similar scans) all get the
    answers of one thread alone."""
    import threading

    fresh = lexora.open(SAMPLE_DICT)
    reference = lexora.open(SAMPLE_DICT)
    synsets = [reference.synset("noun", off) for off in sample_offsets("noun")[::5]]
    want = {s.offset: [(t.offset, sc) for t, sc in reference.most_similar(s, "lin", 5)] for s in synsets}
    mine = [fresh.synset("noun", s.offset) for s in synsets]
    errors = []

    def work(k):
        for s in mine[k::2] + mine:
            got = [(t.offset, sc) for t, sc in fresh.most_similar(s, "lin", 5)]
            if got != want[s.offset]:
                errors.append((k, s.offset))

    threads = [threading.Thread(target=work, args=(k,)) for k in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []
