"""Ctrl+C during a long call: KeyboardInterrupt long before the search would
end, the database usable after; a SIGINT handler that does not raise lets
the call finish with its whole answer."""
import os
import signal
import subprocess
import threading
import time

import pytest

import lexora
from conftest import LXDB

# Sixteen greps of a pattern whose backtracking costs milliseconds a line:
# minutes of work on the database below.
PATTERN = ".*" * 120 + "[0-9]"


@pytest.fixture(scope="module")
def big(tmp_path_factory):
    out = tmp_path_factory.mktemp("synth") / "db"
    subprocess.run([LXDB, "synth", str(out), "--synsets", "20000"], check=True, stdout=subprocess.DEVNULL)
    return lexora.open(out)


def interrupt_soon(delay=0.3):
    timer = threading.Timer(delay, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    return timer


def test_ctrl_c_interrupts_a_long_lx(big):
    timer = interrupt_soon()
    began = time.monotonic()
    with pytest.raises(KeyboardInterrupt):
        big.lx(PATTERN, *["-grepn"] * 16)
    took = time.monotonic() - began
    timer.join()
    assert took < 30, "KeyboardInterrupt came %.1f s after the call began" % took
    out, status = big.lx(big.complete("", 1)[0], "-grepn")
    assert status == 0 and out.startswith("Grep of noun")


def test_a_handler_that_does_not_raise_lets_the_call_finish(big, db):
    seen = []
    previous = signal.signal(signal.SIGINT, lambda sig, frame: seen.append(sig))
    try:
        pattern = ".*" * 16 + "[0-9]"
        whole = big.lx(pattern, "-grepn")
        timer = interrupt_soon(0.05)
        assert big.lx(pattern, "-grepn", "-grepn", "-grepn") == (whole[0] * 3, whole[1])
        timer.join()
        time.sleep(0.05)
        assert seen == [signal.SIGINT]
    finally:
        signal.signal(signal.SIGINT, previous)


def test_calls_from_other_threads_run_as_before(db):
    results = []
    t = threading.Thread(target=lambda: results.append(db.lx("dog", "-synsn")))
    t.start()
    t.join()
    assert results == [db.lx("dog", "-synsn")]
