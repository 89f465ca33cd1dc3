"""Many threads on one database, and several databases at once."""

import subprocess
import threading
import time

import lexora
from conftest import LXDB, SAMPLE_DICT

THREADS = 8


def words(db):
    out = []
    for letter in "abcdefghijklmnopqrstuvwxyz":
        out += db.complete(letter, limit=8)
    return out


def answers(db, word):
    entries = db.define(word)
    related = [[s.offset for s in sense.related("hypernym")]
               for e in entries for sense in e.senses]
    return ([e.to_dict() for e in entries], related,
            [s.to_dict() for s in db.suggest(word[:-1] + "x", limit=3)],
            db.complete(word[:2]), db.lx(word, "-synsn", "-g"))


def run_threads(target, count):
    errors = []

    def guarded(i):
        try:
            target(i)
        except BaseException as e:  # reported by the main thread
            errors.append(e)

    threads = [threading.Thread(target=guarded, args=(i,)) for i in range(count)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []


def test_eight_threads_on_one_database(db):
    sample = words(db)
    expected = {w: answers(db, w) for w in sample}
    results = [dict() for _ in range(THREADS)]

    def work(i):
        # Each thread walks the words from a different start.
        for k in range(len(sample)):
            w = sample[(k * 7 + i * 13) % len(sample)]
            results[i][w] = answers(db, w)

    run_threads(work, THREADS)
    for r in results:
        assert r == expected


def test_two_databases_at_once(tmp_path):
    src = tmp_path / "src"
    src.mkdir()
    (src / "noun.artifact").write_text(
        "gadget.n.01: gadget, widget\n    gloss: a small device made for one task\n"
        "tool.n.01: tool\n    ~ gadget.n.01\n    gloss: a thing held in the hand to do work\n")
    subprocess.run([LXDB, "build", str(src), str(tmp_path / "dict")], check=True,
                   capture_output=True)
    sample = lexora.open(SAMPLE_DICT)
    small = lexora.open(tmp_path / "dict")

    def work(i):
        for _ in range(30):
            if i % 2:
                assert small.define("dog") == []
                [entry] = small.define("widget")
                [parent] = entry.senses[0].related("hypernym")
                assert [w.word for w in parent.words] == ["tool"]
                assert "gadget" in small.lx("widget", "-synsn")[0]
            else:
                assert sample.define("widget") == []
                assert sample.define("dog")[0].senses[0].related("hypernym")
                assert "widget" not in sample.lx("dog", "-synsn")[0]

    run_threads(work, THREADS)


def test_calls_among_threads_that_hold_the_gil_elsewhere(db):
    # Callers of the module share the GIL with threads that never call it
    # (pure Python loops, sleeps) and with threads that make one call and
    # end still holding it: every answer stays right and nothing waits for
    # a thread that is gone.
    sample = words(db)
    expected = {w: [e.to_dict() for e in db.define(w)] for w in sample}
    done = threading.Event()
    results = [dict() for _ in range(4)]

    def caller(i):
        for k in range(3 * len(sample)):
            w = sample[(k * 5 + i * 11) % len(sample)]
            results[i][w] = [e.to_dict() for e in db.define(w)]

    def busy(_):
        n = 0
        while not done.is_set():
            n = (n + sum(range(200))) % 1000003

    def sleeper(_):
        while not done.is_set():
            time.sleep(0.0005)

    short_answers = {}

    def one_call(i):
        w = sample[i % len(sample)]
        short_answers[i] = (w, [e.to_dict() for e in db.define(w)])

    others = [threading.Thread(target=f, args=(0,)) for f in (busy, busy, sleeper)]
    for t in others:
        t.start()
    try:
        short = [threading.Thread(target=one_call, args=(i,)) for i in range(20)]
        for t in short:
            t.start()
        run_threads(caller, 4)
        for t in short:
            t.join(timeout=60)
            assert not t.is_alive()
        assert sorted(short_answers) == list(range(20))
        for w, answer in short_answers.values():
            assert answer == expected[w]
    finally:
        done.set()
        for t in others:
            t.join(timeout=60)
    for r in results:
        assert r == expected


def test_results_handed_between_threads(db):
    # A result is freed by whichever thread drops it last, at that thread's
    # next call or when it ends; what other threads still hold stays whole.
    sample = words(db)[:40]
    expected = {w: [e.to_dict() for e in db.define(w)] for w in sample}
    made = [None] * THREADS

    def make(i):
        made[i] = {w: db.define(w) for w in sample}
        db.define(sample[0])  # dropped at once: still to be freed when the thread ends

    run_threads(make, THREADS)  # the threads have ended; their results live on
    for r in made:
        assert {w: [e.to_dict() for e in entries] for w, entries in r.items()} == expected

    def drop(i):
        mine, made[i] = made[i], None
        for w in sample:
            del mine[w]  # the last reference: freed at this thread's next call
            assert [e.to_dict() for e in db.define(w)] == expected[w]

    run_threads(drop, THREADS)
    assert made == [None] * THREADS
