#!/usr/bin/python3
"""Each attack on `lexora serve` against a steady probe, in one run.

    bench/attack_bench.py [LEXORA_PROGRAM] [options]

A probe client on 127.0.0.2 asks /v1/define on a fresh connection PROBE_RATE
times a second, through a quiet phase and then through each attack, which
comes from 127.0.0.1. For each phase it prints the share of probe requests
answered 200, their p50 and p99 latency beside the quiet phase's, and the
server's resident memory before, at most during, and a few seconds after.

Attacks (the figures of the hostile-load targets):
  costly-http   15 clients asking a backtracking grep through /v1/lx, again and again
  costly-dict   15 clients asking MATCH re with such a pattern
  slots         1,100 slowloris HTTP connections (a byte a second) and 1,030 idle DICT ones
  unread-http   200 clients (four addresses) asking the largest /v1/lx answer found, never reading
  unread-dict   200 clients (four addresses) asking MATCH * prefix "" (every lemma), never reading

Environment: DB (default BUILD/bench-synth, made once with `lxdb synth
--synsets 500000`), PHASE (seconds of each phase, default 5), SETTLE (seconds
before the after-figure, default 4), PROBE_RATE (default 100), ATTACKS (a
comma-separated subset), SERVE_ARGS (more arguments for the server).
"""
import os
import re
import resource
import shlex
import socket
import statistics
import subprocess
import sys
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAM = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build", "lexora")
BUILD = os.path.dirname(os.path.abspath(PROGRAM))
DB = os.environ.get("DB", os.path.join(BUILD, "bench-synth"))
PHASE = float(os.environ.get("PHASE", "5"))
SETTLE = float(os.environ.get("SETTLE", "4"))
PROBE_RATE = float(os.environ.get("PROBE_RATE", "100"))
ATTACKS = os.environ.get("ATTACKS", "costly-http,costly-dict,slots,unread-http,unread-dict").split(",")
PROBE_TIMEOUT = 2.0
GREP = ".*" * 16 + "[0-9]"
MATCH_RE = ".*" * 60 + "[0-9]"


def rss_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        return int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1)) / 1024


def connect(port, source="127.0.0.1", timeout=10):
    s = socket.socket()
    s.settimeout(timeout)
    s.bind((source, 0))
    s.connect(("127.0.0.1", port))
    return s


def http_get(port, target, source="127.0.0.2", timeout=PROBE_TIMEOUT):
    """Status and body of one request on a fresh connection; status 0 on failure."""
    try:
        s = connect(port, source, timeout)
        s.sendall(("GET %s HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n" % target).encode())
        data = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
        s.close()
        m = re.match(rb"HTTP/1\.[01] (\d+)", data)
        return (int(m.group(1)) if m else 0), data.partition(b"\r\n\r\n")[2]
    except OSError:
        return 0, b""


class Probe(threading.Thread):
    def __init__(self, port, word):
        super().__init__(daemon=True)
        self.port, self.target = port, "/v1/define?word=" + urllib.parse.quote(word)
        self.lock = threading.Lock()
        self.samples = []  # (ok, seconds)
        self.running = True

    def run(self):
        period = 1.0 / PROBE_RATE
        next_at = time.monotonic()
        while self.running:
            began = time.monotonic()
            status, _ = http_get(self.port, self.target)
            with self.lock:
                self.samples.append((status == 200, time.monotonic() - began))
            next_at += period
            time.sleep(max(0.0, next_at - time.monotonic()))

    def take(self):
        with self.lock:
            out, self.samples = self.samples, []
        return out


class Attack:
    """Sockets and threads of one attack; stop() ends them all."""

    def __init__(self):
        self.running = True
        self.sockets = []
        self.threads = []

    def spawn(self, fn, *args):
        t = threading.Thread(target=fn, args=args, daemon=True)
        t.start()
        self.threads.append(t)

    def stop(self):
        self.running = False
        for s in self.sockets:
            try:
                s.close()
            except OSError:
                pass
        for t in self.threads:
            t.join(timeout=5)


def costly_loop(attack, port, payload, dict_protocol):
    while attack.running:
        try:
            s = connect(port, timeout=60)
            attack.sockets.append(s)
            if dict_protocol:
                s.recv(4096)
            s.sendall(payload)
            while attack.running:
                chunk = s.recv(65536)
                if not chunk or (dict_protocol and re.search(rb"(^|\n)(2\d\d|4\d\d|5\d\d) ", chunk)):
                    break
            s.close()
        except OSError:
            time.sleep(0.05)


def start_costly_http(port, dict_port):
    a = Attack()
    target = "/v1/lx?arg=" + urllib.parse.quote(GREP) + "&arg=-grepn" * 3
    payload = ("GET %s HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n" % target).encode()
    for _ in range(15):
        a.spawn(costly_loop, a, port, payload, False)
    return a


def start_costly_dict(port, dict_port):
    a = Attack()
    payload = ("MATCH * re '%s'\r\nQUIT\r\n" % MATCH_RE).encode()
    for _ in range(15):
        a.spawn(costly_loop, a, dict_port, payload, True)
    return a


def start_slots(port, dict_port):
    a = Attack()
    slow = []
    for _ in range(1100):
        try:
            slow.append(connect(port))
        except OSError:
            pass
    for _ in range(1030):
        try:
            a.sockets.append(connect(dict_port))
        except OSError:
            pass
    a.sockets += slow

    def trickle():
        # A byte a second on every HTTP connection: a request that never ends.
        text = b"GET /healthz HTTP/1.1\r\nX-Slow: " + b"a" * 100000
        at = 0
        while a.running:
            for s in slow:
                try:
                    s.send(text[at:at + 1])
                except OSError:
                    pass
            at += 1
            time.sleep(1)

    a.spawn(trickle)
    return a


def unread(attack, port, payload, count):
    # From four addresses, so that every client gets a slot of its own.
    for i in range(count):
        try:
            s = socket.socket()
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
            s.bind(("127.0.1.%d" % (1 + i % 4), 0))
            s.connect(("127.0.0.1", port))
            s.sendall(payload)
            attack.sockets.append(s)
        except OSError:
            pass


def start_unread_http(port, dict_port, biggest):
    a = Attack()
    payload = ("GET %s HTTP/1.1\r\nHost: x\r\n\r\n" % biggest).encode()
    unread(a, port, payload, 200)
    return a


def start_unread_dict(port, dict_port):
    a = Attack()
    unread(a, dict_port, b'MATCH * prefix ""\r\n', 200)
    return a


def biggest_lx_target(port, words):
    """The /v1/lx request with the longest answer among a few tried."""
    best, size = None, -1
    for word in words:
        for search in ("-coorn", "-treen", "-synsn", "-hypon"):
            target = "/v1/lx?arg=" + urllib.parse.quote(word) + ("&arg=" + search) * 16
            status, body = http_get(port, target, timeout=30)
            if status == 200 and len(body) > size:
                best, size = target, len(body)
    return best, size


def percentile(values, p):
    if not values:
        return float("nan")
    values = sorted(values)
    return values[min(len(values) - 1, int(len(values) * p / 100))]


def main():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    if not os.path.exists(os.path.join(DB, "noun.idx")):
        print("making a synthetic database in %s" % DB)
        subprocess.run([os.path.join(BUILD, "lxdb"), "synth", DB, "--synsets", "500000"], check=True,
                       stdout=subprocess.DEVNULL)
    with open(os.path.join(DB, "noun.idx"), errors="replace") as f:
        lines = [line.split() for line in f if not line.startswith(" ")]
    probe_word = lines[len(lines) // 2][0]
    polysemous = [l[0] for l in sorted(lines, key=lambda l: -int(l[3]))[:5]]

    args = [PROGRAM, "serve", "--http", "127.0.0.1:0", "--dict", "127.0.0.1:0", "--db", DB]
    args += shlex.split(os.environ.get("SERVE_ARGS", ""))
    print("program %s, database %s, %g s phases, probe %g/s from 127.0.0.2" % (PROGRAM, DB, PHASE, PROBE_RATE))
    print("each attack on a fresh server, after a quiet phase on it")
    print("%-12s %8s %8s %8s %9s %8s   %s" % ("attack", "probe ok", "p50 ms", "p99 ms", "quiet p50", "p99",
                                           "RSS MB quiet / attack (peak) / after"))
    biggest = None
    for name in ATTACKS:
        server = subprocess.Popen(args, stdout=subprocess.PIPE, text=True)
        m = re.search(r":(\d+)/ and dict on port (\d+)", server.stdout.readline())
        port, dict_port = int(m.group(1)), int(m.group(2))
        try:
            if biggest is None:
                biggest, size = biggest_lx_target(port, polysemous)
                print("(largest /v1/lx answer found: %d bytes)" % size)
            starters = {
                "costly-http": lambda: start_costly_http(port, dict_port),
                "costly-dict": lambda: start_costly_dict(port, dict_port),
                "slots": lambda: start_slots(port, dict_port),
                "unread-http": lambda: start_unread_http(port, dict_port, biggest),
                "unread-dict": lambda: start_unread_dict(port, dict_port),
            }
            probe = Probe(port, probe_word)
            probe.start()
            time.sleep(1)
            probe.take()
            time.sleep(PHASE)
            quiet = [t for ok, t in probe.take() if ok]
            before = rss_mb(server.pid)
            attack = starters[name]()
            probe.take()
            peak = before
            end = time.monotonic() + PHASE
            while time.monotonic() < end:
                peak = max(peak, rss_mb(server.pid))
                time.sleep(0.1)
            samples = probe.take()
            attack.stop()
            time.sleep(SETTLE)
            after = rss_mb(server.pid)
            probe.running = False
            probe.join(timeout=5)
            ok = [t for good, t in samples if good]
            share = 100.0 * len(ok) / len(samples) if samples else 0.0
            print("%-12s %7.1f%% %8.2f %8.2f %9.2f %8.2f   %.0f / %.0f / %.0f" % (
                name, share, percentile(ok, 50) * 1e3, percentile(ok, 99) * 1e3, percentile(quiet, 50) * 1e3,
                percentile(quiet, 99) * 1e3, before, peak, after))
            sys.stdout.flush()
        finally:
            server.kill()
            server.wait()


if __name__ == "__main__":
    main()
