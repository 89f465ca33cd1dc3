#!/usr/bin/python3
"""`lexora serve` as a process: it says where it listens, answers, finishes
on SIGTERM and SIGINT with status 0, and refuses bad arguments with a message.

    process_test.py LEXORA_PROGRAM DB_DIR
"""
import http.client
import os
import re
import signal
import socket
import subprocess
import sys
import tempfile


def start(program, *args, **kwargs):
    proc = subprocess.Popen([program, "serve", *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            **kwargs)
    STARTED.append(proc)
    return proc


def listening(proc):
    line = proc.stdout.readline()
    m = re.search(r"http://127\.0\.0\.1:(\d+)/(?: and dict on port (\d+))?", line)
    check(m is not None, "no address line: %r" % line)
    return int(m.group(1)), int(m.group(2)) if m.group(2) else None


STARTED = []


def check(cond, what):
    if not cond:
        for proc in STARTED:
            if proc.poll() is None:
                proc.kill()
        raise SystemExit("FAILED: " + what)


def descriptor_exhaustion(program, db):
    # Out of file descriptors: the listener waits and tries again instead of
    # spinning, and serves again once connections are closed. Not under the
    # sanitizers: their checks need descriptors of their own (UBSan tests
    # whether memory is readable through a pipe) and report the exhaustion as
    # faults of the program.
    import resource
    import time

    def few_files():
        resource.setrlimit(resource.RLIMIT_NOFILE, (24, 24))

    proc = start(program, "--http", "127.0.0.1:0", "--db", db, "--threads", "2", preexec_fn=few_files)
    http_port, _ = listening(proc)
    clients = []
    for _ in range(40):
        c = socket.create_connection(("127.0.0.1", http_port), timeout=5)
        clients.append(c)
    time.sleep(0.3)

    def cpu_seconds(pid):
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    before = cpu_seconds(proc.pid)
    time.sleep(1.0)
    spent = cpu_seconds(proc.pid) - before
    check(spent < 0.5, "the server spins while out of descriptors (%.2f s of CPU in 1 s)" % spent)
    for c in clients:
        c.close()
    served = False
    for _ in range(50):
        try:
            conn = http.client.HTTPConnection("127.0.0.1", http_port, timeout=5)
            conn.request("GET", "/healthz")
            served = conn.getresponse().status == 200
            conn.close()
        except OSError:
            pass
        if served:
            break
        time.sleep(0.1)
    check(served, "the server answers again after the descriptors are back")
    proc.send_signal(signal.SIGTERM)
    check(proc.wait(timeout=10) == 0, "status 0 after SIGTERM")


def main():
    program, db = sys.argv[1], sys.argv[2]

    for sig in (signal.SIGTERM, signal.SIGINT):
        proc = start(program, "--http", "127.0.0.1:0", "--dict", "127.0.0.1:0", "--db", db, "--threads", "2")
        http_port, dict_port = listening(proc)
        check(dict_port is not None, "the DICT port is announced")
        # A keep-alive connection with one answered request stays open...
        conn = http.client.HTTPConnection("127.0.0.1", http_port, timeout=10)
        conn.request("GET", "/v1/define?word=dog")
        res = conn.getresponse()
        check(res.status == 200 and b'"entries"' in res.read(), "define answers")
        d = socket.create_connection(("127.0.0.1", dict_port), timeout=10)
        check(d.recv(4096).startswith(b"220 "), "DICT banner")
        # ...and the signal ends the server promptly all the same, with status 0.
        proc.send_signal(sig)
        try:
            status = proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            raise SystemExit("FAILED: the server did not stop on %s" % sig.name)
        check(status == 0, "status 0 after %s, not %d" % (sig.name, status))
        conn.close()
        d.close()

    # Arguments that cannot work are refused with a message and a failure status.
    with tempfile.TemporaryDirectory() as empty:
        cases = [
            (["--http", "nonsense", "--db", db], "address"),
            (["--http", "127.0.0.1:99999", "--db", db], "address"),
            (["--dict", "1.2.3:4", "--db", db], "address"),
            (["--http", "127.0.0.1:0", "--db", empty], "database"),
            (["--threads", "0", "--db", db], "threads"),
            (["--bogus"], "bogus"),
        ]
        for args, word in cases:
            proc = start(program, *args)
            try:
                out, err = proc.communicate(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
                raise SystemExit("FAILED: %s did not exit" % args)
            check(proc.returncode != 0, "%s fails (status %d)" % (args, proc.returncode))
            check(word in (out + err).lower(), "%s names the %s: %r" % (args, word, out + err))

    if os.environ.get("LEXORA_SANITIZED"):
        print("descriptor exhaustion not checked in a sanitizer build")
    else:
        descriptor_exhaustion(program, db)

    # An address already taken is reported.
    blocker = socket.socket()
    blocker.bind(("127.0.0.1", 0))
    blocker.listen()
    taken = blocker.getsockname()[1]
    proc = start(program, "--http", "127.0.0.1:%d" % taken, "--db", db)
    out, err = proc.communicate(timeout=10)
    check(proc.returncode != 0 and "cannot listen" in err, "a taken port is reported: %r" % err)
    blocker.close()
    print("serve process: ok")


if __name__ == "__main__":
    main()
