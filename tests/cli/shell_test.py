"""The interactive mode of lexora, driven through a pseudo-terminal."""

import os
import pty
import select
import signal
import subprocess
import sys
import tempfile
import time
import unittest

LEXORA = sys.argv[1] if len(sys.argv) > 1 else "build/lexora"
DICT = sys.argv[2] if len(sys.argv) > 2 else "build/dict"
TIMEOUT = 20.0


class Terminal:
    """lexora on the slave side of a pseudo-terminal; reads what it shows."""

    def __init__(self, args, env):
        self.master, slave = pty.openpty()
        self.proc = subprocess.Popen([LEXORA, "--db", DICT] + args, stdin=slave, stdout=slave,
                                     stderr=slave, env=env, close_fds=True, start_new_session=True)
        os.close(slave)
        self.seen = b""

    def expect(self, text):
        """Reads until `text` shows; returns everything read up to it."""
        want = text.encode()
        deadline = time.monotonic() + TIMEOUT
        while want not in self.seen:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("%r did not show; the terminal shows:\n%r" % (text, self.seen[-2000:]))
            ready, _, _ = select.select([self.master], [], [], left)
            if ready:
                try:
                    chunk = os.read(self.master, 65536)
                except OSError:
                    chunk = b""
                if not chunk:
                    raise AssertionError("ended before %r showed:\n%r" % (text, self.seen[-2000:]))
                self.seen += chunk
        at = self.seen.index(want) + len(want)
        shown, self.seen = self.seen[:at], self.seen[at:]
        return shown.decode("utf-8", "replace")

    def send(self, text):
        os.write(self.master, text.encode())

    def end_with_ctrl_d(self):
        """Ctrl+D; again if it came while the terminal was still being set up."""
        for _ in range(int(TIMEOUT)):
            self.send("\x04")
            try:
                return self.wait(1)
            except subprocess.TimeoutExpired:
                continue
        return self.wait()

    def wait(self, timeout=TIMEOUT):
        try:
            status = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            if timeout == TIMEOUT:
                os.close(self.master)
            raise
        os.close(self.master)
        return status


class ShellTest(unittest.TestCase):
    def setUp(self):
        self.state = tempfile.TemporaryDirectory()
        self.env = dict(os.environ, XDG_STATE_HOME=self.state.name, NO_COLOR="1", TERM="xterm")

    def tearDown(self):
        self.state.cleanup()

    def test_words_commands_completion_history_and_end(self):
        t = Terminal([], self.env)
        t.expect("lexora> ")
        t.send("dog\r")
        shown = t.expect("lexora> ")
        self.assertIn("dog noun", shown)
        self.assertIn("1. dog, pooch, doggy", shown)
        t.send(":match lev dgo\r")
        shown = t.expect("lexora> ")
        self.assertRegex(shown, r"dog\r?\ngo\r?\n")
        t.send(":search animal that barks\r")
        self.assertIn("dog", t.expect("lexora> "))
        t.send(":relations dog\r")
        self.assertIn("dog verb (hypernym)", t.expect("lexora> "))
        t.send("hot d\t\r")  # completed to the one lemma, blank and all
        self.assertIn("hot dog noun", t.expect("lexora> "))
        t.send(":nosuch\r")
        self.assertIn("no command ':nosuch'", t.expect("lexora> "))
        self.assertEqual(t.end_with_ctrl_d(), 0)
        with open(os.path.join(self.state.name, "lexora", "history"), encoding="utf-8") as f:
            history = f.read()
        lines = history.splitlines()  # libedit's own format: blanks written as \040
        self.assertIn("dog", lines)
        self.assertIn(":match\\040lev\\040dgo", lines)

        # The next run starts with that history: Up brings the last line back.
        t = Terminal(["shell"], self.env)
        t.expect("lexora> ")
        t.send("\x1b[A\r")
        self.assertIn("no command ':nosuch'", t.expect("lexora> "))
        t.send(":quit\r")
        self.assertEqual(t.wait(), 0)

    def test_not_a_terminal_is_the_usage_as_before(self):
        r = subprocess.run([LEXORA, "--db", DICT], stdin=subprocess.DEVNULL, capture_output=True,
                           env=self.env, timeout=TIMEOUT, check=False)
        self.assertEqual(r.returncode, 2)
        self.assertTrue(r.stderr.startswith(b"lexora: a subcommand is required\n"), r.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
