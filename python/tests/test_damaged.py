"""Damaged databases: a clear error or clear results, never a crash.

Each probe runs in its own interpreter, so that a crash shows as a failed
test instead of ending the test run."""

import re
import sys
import textwrap

import pytest

from conftest import run

# Reads everything it can reach and prints a summary; any exception other
# than the module's own clear ones is a failure (uncaught, exit status 1).
PROBE = textwrap.dedent(r"""
    import sys, lexora
    try:
        db = lexora.open(sys.argv[1])
    except lexora.DatabaseError as e:
        print("DatabaseError:", e)
        sys.exit(0)
    seen = 0
    for w in ["dog", "dogs", "hot dog", "big", "walk", "doggedly", "canine", "a", "zzz"]:
        for e in db.define(w):
            e.to_dict()
            for s in e.senses:
                seen += 1
                for p in s.pointers:
                    t = p.synset()
                    if t is not None:
                        t.to_dict()
                for rel in ("hypernym", "hyponym", "antonym", "similar", "part_meronym"):
                    for i, _ in enumerate(s.closure(rel)):
                        if i > 100000:
                            raise SystemExit("closure does not end")
        db.suggest(w)
        db.complete(w)
        for pos in ("noun", "verb", "adj", "adv"):
            db.base_forms(w, pos)
        for args in ([w], [w, "-synsn", "-g"], [w, "-treen"], [w, "-hypen"], [w, "-simsn"],
                     [w, "-synsa"], [w, "-famln"], [w, "-grepn"]):
            text, status = db.lx(*args)
            assert isinstance(text, str) and 0 <= status <= 255
    for pos in ("noun", "verb", "adj", "adv"):
        for off in (0, 1, 1738, 10**6, 2**31 - 1):
            s = db.synset(pos, off)
            if s is not None:
                s.to_dict()
    print("senses", seen)
""")


def probe(directory, tmp_path):
    proc = run([sys.executable, "-c", PROBE, str(directory)], timeout=120, cwd=tmp_path)
    assert proc.returncode == 0, (proc.returncode, proc.stderr.decode(errors="replace")[-2000:])
    return proc.stdout.decode()


def offset_of_line(data, starts_with):
    m = re.search(rb"^" + re.escape(starts_with), data, re.M)
    assert m
    return m.start()


def data_line(directory, name, words):
    """Offset and text of the first data line holding `words` in that order."""
    data = (directory / name).read_bytes()
    m = re.search(rb"^(\d{8}) .*?" + re.escape(words) + rb".*$", data, re.M)
    assert m, words
    return int(m.group(1)), m.group(0)


def damage_truncate(d):
    p = d / "noun.dat"
    p.write_bytes(p.read_bytes()[: p.stat().st_size // 2])


def damage_truncate_index(d):
    p = d / "noun.idx"
    b = p.read_bytes()
    p.write_bytes(b[: b.index(b"\ndog ") + 7])  # cut inside the line of "dog"


def damage_empty_files(d):
    for name in ("noun.idx", "verb.dat", "adj.exc", "sense.idx"):
        (d / name).write_bytes(b"")


def damage_garble_offsets(d):
    # Offsets of the index lines pointing nowhere, past the end and at lines' middles.
    p = d / "noun.idx"
    b = p.read_bytes()
    b = re.sub(rb" 0000(\d{4})", lambda m: b" 9999" + m.group(1), b, count=40)
    b = re.sub(rb" 0000(\d)(\d{3})", lambda m: b" 0000" + m.group(1) + b"001", b)
    p.write_bytes(b)


def damage_garble_data(d):
    # Random-looking bytes over the middle of the data lines, lengths kept.
    p = d / "noun.dat"
    b = bytearray(p.read_bytes())
    for i in range(2000, len(b), 97):
        if b[i] != 0x0A:
            b[i] = (b[i] * 31 + 7) % 256 or 1
    p.write_bytes(bytes(b))


def damage_huge_counts(d):
    # Word and pointer counts far beyond what the lines hold.
    p = d / "noun.dat"
    b = p.read_bytes()
    b = re.sub(rb"^(\d{8} \d\d [nvasr]) [0-9a-f]{2} ", rb"\1 ff ", b, flags=re.M)
    b = re.sub(rb"\| ", b"999 | ", b)
    p.write_bytes(b)


def damage_missing_file(d):
    (d / "noun.dat").unlink()


def damage_binary_exceptions(d):
    (d / "noun.exc").write_bytes(bytes(range(256)) * 8)


DAMAGES = [damage_truncate, damage_truncate_index, damage_empty_files, damage_garble_offsets,
           damage_garble_data, damage_huge_counts, damage_missing_file, damage_binary_exceptions]


@pytest.mark.parametrize("damage", DAMAGES, ids=lambda f: f.__name__[len("damage_"):])
def test_damaged_database_gives_clear_results(dict_copy, tmp_path, damage):
    damage(dict_copy)
    out = probe(dict_copy, tmp_path)
    if damage is damage_missing_file:
        assert out.startswith("DatabaseError:") and "noun.dat" in out
    else:
        assert out.startswith("senses ")


def test_pointer_cycle_ends_the_closure(dict_copy):
    import lexora
    dog, _ = data_line(dict_copy, "noun.dat", b" dog 0 pooch")
    canine, line = data_line(dict_copy, "noun.dat", b" canine 0 ")
    mammal = int(re.search(rb"@ (\d{8}) n", line).group(1))
    # canine's hypernym becomes dog: dog -> canine -> dog -> ...
    p = dict_copy / "noun.dat"
    b = p.read_bytes()
    fixed = line.replace(b"@ %08d n" % mammal, b"@ %08d n" % dog)
    p.write_bytes(b.replace(line, fixed))
    db = lexora.open(dict_copy)
    start = db.synset("noun", dog)
    assert [s.offset for s in start.closure("hypernym")] == [canine]
    assert [s.offset for s in db.synset("noun", canine).closure("hypernym")] == [dog]


def test_self_loop_with_fan_out_ends_the_closure(dict_copy):
    import lexora
    # dog's first three pointers all lead back to dog, the line's length kept.
    dog, line = data_line(dict_copy, "noun.dat", b" dog 0 pooch")
    fixed = re.sub(rb"[@~] \d{8} n", lambda m: m.group(0)[:2] + b"%08d n" % dog, line, count=3)
    fixed = re.sub(rb"([@~]) (\d{8} n 0000)", rb"~ \2", fixed, count=3)
    assert fixed.count(b"~ %08d n" % dog) == 3 and len(fixed) == len(line)
    p = dict_copy / "noun.dat"
    p.write_bytes(p.read_bytes().replace(line, fixed))
    db = lexora.open(dict_copy)
    start = db.synset("noun", dog)
    below = start.related("hyponym")  # each target once: dog, then its other hyponyms
    assert below[0] == start and len(below) == 4
    assert list(start.closure("hyponym", depth=1)) == below[1:]
    walk = [s.offset for s in start.closure("hyponym")]
    assert dog not in walk and len(set(walk)) == len(walk)


def test_bytes_not_utf8_read_as_latin1(dict_copy):
    import lexora
    offset, line = data_line(dict_copy, "noun.dat", b" dog 0 pooch")
    p = dict_copy / "noun.dat"
    b = p.read_bytes()
    gloss_at = line.index(b"| ") + 2
    # A well-formed UTF-8 letter stays one letter; the stray byte after it is Latin-1.
    garbled = line[:gloss_at] + b"\xc3\xa9\xff" + line[gloss_at + 3:]
    p.write_bytes(b.replace(line, garbled))
    db = lexora.open(dict_copy)
    sense = db.synset("noun", offset)
    assert sense.gloss.startswith("\u00e9\u00ff")
    assert sense.to_dict()["gloss"] == sense.gloss
    text, _ = db.lx("dog", "-synsn", "-g")
    assert "\u00e9\u00ff" in text
