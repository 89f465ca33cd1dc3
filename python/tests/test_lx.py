"""db.lx against the lx program run as a process on the same database."""

import pytest

from conftest import LX, SAMPLE_DICT, run

ARGUMENT_LISTS = [
    [],
    ["-l"],
    ["dog"],
    ["xyzzy"],
    ["dog", "-synsn"],
    ["dogs", "-synsn", "-g"],
    ["Hot Dog", "-synsn"],
    ["dog", "-hg"],
    ["dog", "-h", "-g", "-synsn"],
    ["dog", "-n2", "-synsn", "-antsn"],
    ["dog", "-nx", "-synsn"],
    ["dog", "-synsn", "-bogus"],
    ["dog", "-a", "-hypen"],
    ["dog", "-g"],
    ["dog", "-l"],
    ["-g", "-synsn"],
    ["dog", "-treen", "-hmern", "-coorn"],
    ["dog", "-simsn", "-famln"],
    ["dog", "-framv", "-synsv"],
    ["big", "-antsa", "-synsa"],
    ["doggedly", "-pertr"],
    ["dog", "-grepn"],
]


@pytest.mark.parametrize("args", ARGUMENT_LISTS, ids=lambda a: " ".join(a) or "(none)")
def test_lx_equals_the_program(db, args, tmp_path, capsys):
    proc = run([LX, *args], {"LXSEARCHDIR": SAMPLE_DICT}, timeout=60, cwd=tmp_path)
    text, status = db.lx(*args)
    assert (text, status) == (proc.stdout.decode("latin-1"), proc.returncode)
    assert capsys.readouterr().err == proc.stderr.decode("latin-1")


def test_lx_option_state_does_not_leak_between_calls(db):
    plain = db.lx("dog", "-synsn")
    db.lx("dog", "-a", "-g", "-n2", "-synsn")
    assert db.lx("dog", "-synsn") == plain
