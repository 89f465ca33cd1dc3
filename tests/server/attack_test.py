#!/usr/bin/python3
"""`lexora serve` under hostile clients, as a process on a synthetic database:
a costly search never holds up the other connections of its loop and keeps
to its time limit; a client that goes away stops its work; one address
cannot take every slot; clients that never read their answers do not stop
the rest; SIGTERM ends the server whatever is in flight.

    attack_test.py LEXORA_PROGRAM LXDB_PROGRAM

The bounds are generous: each waits for an event (an answer, a counter, an
exit) that comes in well under a second on an idle machine, and only fails
when it does not come for many seconds.
"""
import os
import re
import select
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse

STARTED = []
# Three greps of a pattern whose backtracking costs milliseconds a line: far
# longer than any test waits, unless something stops it.
PATTERN = ".*" * 120 + "[0-9]"
COSTLY = "/v1/lx?arg=" + urllib.parse.quote(PATTERN) + "&arg=-grepn" * 16


def check(cond, what):
    if not cond:
        for proc in STARTED:
            if proc.poll() is None:
                proc.kill()
        raise SystemExit("FAILED: " + what)


def start(program, db, *args):
    proc = subprocess.Popen([program, "serve", "--http", "127.0.0.1:0", "--dict", "127.0.0.1:0", "--db", db, *args],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    STARTED.append(proc)
    line = proc.stdout.readline()
    m = re.search(r"http://127\.0\.0\.1:(\d+)/ and dict on port (\d+)", line)
    check(m is not None, "no address line: %r" % line)
    return proc, int(m.group(1)), int(m.group(2))


def stop(proc):
    proc.send_signal(signal.SIGTERM)
    try:
        status = proc.wait(timeout=60)
    except subprocess.TimeoutExpired:
        status = None
    check(status == 0, "status 0 after SIGTERM, not %r:\n%s" % (status, "" if status is None else proc.stderr.read()[-4000:]))


def connect(port, source="127.0.0.1"):
    s = socket.socket()
    s.settimeout(30)
    s.bind((source, 0))
    s.connect(("127.0.0.1", port))
    return s


def request(target):
    return ("GET %s HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n" % target).encode()


def read_all(s):
    out = b""
    while True:
        try:
            chunk = s.recv(65536)
        except (ConnectionResetError, socket.timeout):
            break
        if not chunk:
            break
        out += chunk
    s.close()
    return out


def get(port, target, source="127.0.0.1"):
    s = connect(port, source)
    s.sendall(request(target))
    return read_all(s)


def metric(port, series):
    # From an address of its own, which no flood fills.
    m = re.search(r"^" + re.escape(series) + r" (\d+)$", get(port, "/metrics", "127.0.0.3").decode(), re.M)
    return int(m.group(1)) if m else -1


def wait_for(cond, what, seconds=30):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        seen = cond()
        if seen is True:
            return
        time.sleep(0.05)
    check(False, "%s (%r)" % (what, seen))


def costly_request_leaves_its_loop_free(program, db):
    # One loop: both connections are on it. The costly request waits on a
    # worker while the loop answers the other connection.
    proc, port, _ = start(program, db, "--threads", "1", "--workers", "1", "--request-timeout", "600")
    slow = connect(port)
    slow.sendall(request(COSTLY))
    for _ in range(5):
        check(get(port, "/healthz").startswith(b"HTTP/1.1 200"), "healthz answered beside a costly request")
    readable, _, _ = select.select([slow], [], [], 0)
    check(not readable, "the costly request is still running (the healthz answers did not wait for it)")
    # The client goes: its work is stopped, and the worker is free again.
    before = metric(port, 'lexora_stopped_work_total{reason="client_gone"}')
    slow.close()
    wait_for(lambda: metric(port, 'lexora_stopped_work_total{reason="client_gone"}') == before + 1,
             "the work of a client that went away is stopped")
    answer = get(port, "/v1/lx?arg=dog&arg=-grepn")
    check(answer.startswith(b"HTTP/1.1 200"), "the one worker serves again: %r" % answer[:80])
    stop(proc)


def costly_work_keeps_its_time_limit(program, db):
    proc, port, dict_port = start(program, db, "--request-timeout", "0.2")
    answer = get(port, COSTLY)
    check(answer.startswith(b"HTTP/1.1 503"), "over its time the request gets 503: %r" % answer[:80])
    check(b"\r\nRetry-After: " in answer and b'"error"' in answer, "with Retry-After and a JSON error: %r" % answer)
    # The patterns of MATCH run on a linear-time engine: the one that takes a
    # backtracking matcher past any limit is answered within it.
    d = connect(dict_port)
    t0 = time.monotonic()
    d.sendall(("MATCH lexora re '%s'\r\nQUIT\r\n" % PATTERN).encode())
    answer = read_all(d).decode()
    # A backtracking matcher would take minutes; ten seconds leaves room for
    # a loaded machine.
    check(re.search(r"\r\n(552|152) [^\r]*\r\n", answer) is not None and time.monotonic() - t0 < 10,
          "DICT answers the costly pattern: %r" % answer)
    stop(proc)


def one_address_cannot_take_every_slot(program, db, word):
    proc, port, dict_port = start(program, db, "--max-per-address", "16")
    flood = []
    for _ in range(60):
        flood.append(connect(port))
        flood.append(connect(dict_port))
    # Slowloris: requests begun and never finished.
    for s in flood[:20]:
        s.sendall(b"GET /healthz HTTP/1.1\r\nX-Slow: ")
    for _ in range(20):
        check(get(port, "/v1/define?word=" + word, "127.0.0.2").startswith(b"HTTP/1.1 200"),
              "another address is served during the flood")
        d = connect(dict_port, "127.0.0.2")
        d.sendall(("DEFINE lexora %s\r\nQUIT\r\n" % word).encode())
        check(b"\r\n150 " in read_all(d), "another address is served by DICT during the flood")
    wait_for(lambda: metric(port, "lexora_refused_connections_total") == 2 * (60 - 16) or
             metric(port, "lexora_refused_connections_total"), "connections past the address's share are refused")
    # The address's own connections are served again once it lets go.
    for s in flood:
        s.close()
    wait_for(lambda: get(port, "/healthz").startswith(b"HTTP/1.1 200"), "the flooding address is served again")
    stop(proc)


def unread_answers_do_not_stop_the_rest(program, db):
    proc, port, _ = start(program, db)
    # The largest answers lx gives, asked by clients that read none of them.
    big = "/v1/lx?arg=" + urllib.parse.quote(".*") + "&arg=-grepn" * 16
    idle = []
    for _ in range(40):
        s = connect(port)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        s.sendall(request(big))
        idle.append(s)
    for _ in range(10):
        check(get(port, "/healthz").startswith(b"HTTP/1.1 200"), "healthz answered beside unread answers")
    for s in idle:
        s.close()
    wait_for(lambda: metric(port, "lexora_open_connections") == 1, "unread answers let go when their clients go")
    stop(proc)


def sigterm_ends_work_in_flight(program, db):
    proc, port, dict_port = start(program, db, "--request-timeout", "600", "--shutdown-grace", "1")
    held = []
    for _ in range(3):
        s = connect(port)
        s.sendall(request(COSTLY))
        held.append(s)
    d = connect(dict_port)
    d.sendall(("MATCH lexora re '%s'\r\n" % PATTERN).encode())
    held.append(d)
    time.sleep(0.5)  # the work has begun, or will on the next worker
    began = time.monotonic()
    proc.send_signal(signal.SIGTERM)
    try:
        status = proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        check(False, "SIGTERM with work in flight: no exit in 30 s")
    took = time.monotonic() - began
    check(status == 0, "status 0 after SIGTERM, not %d" % status)
    # The work alone would run for minutes; the grace is 1 s.
    check(took < 20, "exit %.1f s after SIGTERM" % took)
    for s in held:
        s.close()


def main():
    program, lxdb = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as tmp:
        db = os.path.join(tmp, "db")
        subprocess.run([lxdb, "synth", db, "--synsets", "20000"], check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(db, "noun.idx")) as f:
            word = next(line.split()[0] for line in f if not line.startswith(" "))
        costly_request_leaves_its_loop_free(program, db)
        costly_work_keeps_its_time_limit(program, db)
        one_address_cannot_take_every_slot(program, db, word)
        unread_answers_do_not_stop_the_rest(program, db)
        sigterm_ends_work_in_flight(program, db)
    print("attacks: ok")


if __name__ == "__main__":
    main()
