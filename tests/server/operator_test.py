#!/usr/bin/python3
"""`lexora serve` as an operator runs it: several databases (HTTP ?db=,
/v1/databases, DICT SHOW DB, DEFINE * and !, MATCH *), a database republished
with `lxdb build` under clients (no failed request, the new answer soon),
SIGHUP, a damaged republication refused, and the HTTP conventions (gzip,
ETag and 304, Cache-Control, CORS).

    operator_test.py LEXORA_PROGRAM LXDB_PROGRAM LEXICON_SOURCE_DIR DB_DIR
"""
import gzip
import http.client
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

PROGRAM, LXDB, SOURCE, SAMPLE = sys.argv[1:5]
NEW_GLOSS = "an animal with a spine, as republished"
REPUBLISH_BOUND = 2.0  # seconds: generous, the server looks twice a second


def fail(what):
    raise SystemExit("FAILED: " + what)


def check(cond, what):
    if not cond:
        fail(what)


class Server:
    def __init__(self, *args):
        self.proc = subprocess.Popen([PROGRAM, "serve", "--http", "127.0.0.1:0", "--threads", "4", *args],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        m = re.search(r"http://127\.0\.0\.1:(\d+)/(?: and dict on port (\d+))?", line)
        if m is None:
            self.proc.kill()
            fail("no address line: %r %r" % (line, self.proc.stderr.read()))
        self.port = int(m.group(1))
        self.dict_port = int(m.group(2)) if m.group(2) else None
        self.log = []
        self.reader = threading.Thread(target=self._read_log, daemon=True)
        self.reader.start()

    def _read_log(self):
        for line in self.proc.stderr:
            self.log.append(line)

    def get(self, target, headers=None):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        conn.request("GET", target, headers=headers or {})
        r = conn.getresponse()
        body = r.read()
        conn.close()
        return r.status, {k.lower(): v for k, v in r.getheaders()}, body

    def dict(self, *commands):
        with socket.create_connection(("127.0.0.1", self.dict_port), timeout=10) as s:
            f = s.makefile("rwb")
            f.readline()
            answers = []
            for c in commands:
                f.write((c + "\r\n").encode())
                f.flush()
                lines = []
                while True:
                    line = f.readline().decode().rstrip("\r\n")
                    lines.append(line)
                    code = line[:3]
                    if code in ("110", "111", "112", "113", "114", "151", "152"):
                        while lines[-1] != ".":  # a text follows, up to "."
                            lines.append(f.readline().decode().rstrip("\r\n"))
                    elif code != "150":
                        break
                answers.append(lines)
            return answers

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        status = self.proc.wait(timeout=20)
        self.reader.join(timeout=5)
        check(status == 0, "the server did not stop with status 0 but %d:\n%s" % (status, "".join(self.log)))


def gloss_of(body, lemma="vertebrate"):
    doc = json.loads(body)
    return [s["gloss"] for e in doc["entries"] if e["lemma"] == lemma for s in e["senses"]][0]


def build(source, out):
    r = subprocess.run([LXDB, "build", source, out], capture_output=True, text=True)
    check(r.returncode == 0, "lxdb build failed: " + r.stderr)


def several_databases(server):
    status, _, body = server.get("/v1/databases")
    check(status == 200, "/v1/databases: %d" % status)
    dbs = json.loads(body)["databases"]
    check([d["name"] for d in dbs] == ["lexora", "other"], "databases listed: %r" % dbs)
    check(all(d["release"] == "1.5" and re.fullmatch(r"[0-9a-f]{16}", d["version"]) for d in dbs), repr(dbs))
    check([d["default"] for d in dbs] == [True, False], repr(dbs))
    for target in ("/v1/define?word=dog", "/v1/define?word=dog&db=lexora", "/v1/define?word=dog&db=other",
                   "/v1/suggest?word=dgo&db=other", "/v1/complete?prefix=do&db=other", "/v1/lx?arg=dog&db=other"):
        status, _, _ = server.get(target)
        check(status == 200, "%s: %d" % (target, status))
    status, _, body = server.get("/v1/define?word=dog&db=nowhere")
    check(status == 404 and json.loads(body)["error"] == "no such database: nowhere", "unknown db: %r" % body)
    _, _, metrics = server.get("/metrics")
    check(b'endpoint="/v1/define",status="200",database="other"' in metrics, "metrics by database")

    show, star, bang, match, info, bad = server.dict(
        "SHOW DB", "DEFINE * dog", "DEFINE ! dog", "MATCH * exact dog", "SHOW INFO other", "DEFINE nowhere dog")
    check(show[0] == "110 2 databases present" and show[1].startswith("lexora ") and show[2].startswith("other "),
          "SHOW DB: %r" % show)
    check(star[0] == "150 2 definitions retrieved" and sum(l.startswith("151 ") for l in star) == 2, repr(star))
    check(bang[0] == "150 1 definitions retrieved" and '151 "dog" lexora ' in "\n".join(bang), repr(bang))
    check(match[0] == "152 2 matches found" and match[1:3] == ['lexora "dog"', 'other "dog"'], repr(match))
    check(info[0].startswith("112 "), repr(info))
    check(bad[0].startswith("550 "), repr(bad))


def republish_under_clients(server, served_dir, new_source, old_source):
    stop = threading.Event()
    failures = []
    first_new = [None] * 4

    def client(k):
        conn = http.client.HTTPConnection("127.0.0.1", server.port, timeout=10)
        while not stop.is_set():
            try:
                conn.request("GET", "/v1/define?word=vertebrate")
                r = conn.getresponse()
                body = r.read()
                if r.status != 200:
                    failures.append(r.status)
                elif gloss_of(body) == NEW_GLOSS and first_new[k] is None:
                    first_new[k] = time.monotonic()
            except Exception as e:  # noqa: BLE001 - every failure counts
                failures.append(repr(e))
                conn.close()
                conn = http.client.HTTPConnection("127.0.0.1", server.port, timeout=10)
        conn.close()

    clients = [threading.Thread(target=client, args=(k,)) for k in range(4)]
    for c in clients:
        c.start()
    time.sleep(0.3)
    build(new_source, served_dir)
    published = time.monotonic()
    deadline = published + 10
    while time.monotonic() < deadline and None in first_new:
        time.sleep(0.02)
    stop.set()
    for c in clients:
        c.join()
    check(failures == [], "requests failed during the republication: %r" % failures[:5])
    check(None not in first_new, "the new version was never served")
    late = max(first_new) - published
    check(late <= REPUBLISH_BOUND, "the new version came %.2f s after the republication" % late)
    check(any("serving version" in line for line in server.log), "no log line of the swap: %r" % server.log)
    print("new version served %.3f s after the republication" % late)

    # SIGHUP looks at once (and leaves the server running).
    build(old_source, served_dir)
    server.proc.send_signal(signal.SIGHUP)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and gloss_of(server.get("/v1/define?word=vertebrate")[2]) == NEW_GLOSS:
        time.sleep(0.02)
    check(gloss_of(server.get("/v1/define?word=vertebrate")[2]) != NEW_GLOSS, "SIGHUP: old gloss not back")
    check(server.proc.poll() is None, "SIGHUP ended the server")


def damaged_is_refused(tmp):
    good = os.path.join(tmp, "good")
    shutil.copytree(SAMPLE, good)
    damaged = os.path.join(tmp, "damaged")
    shutil.copytree(SAMPLE, damaged)
    os.remove(os.path.join(damaged, "noun.dat"))
    link = os.path.join(tmp, "link")
    os.symlink(good, link)
    server = Server("--db", "link=" + link)
    try:
        before = server.get("/v1/databases")[2]
        switch = os.path.join(tmp, "link.new")
        os.symlink(damaged, switch)
        os.replace(switch, link)  # one step, as a switched symlink publishes
        server.proc.send_signal(signal.SIGHUP)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and not any("refused" in line for line in server.log):
            time.sleep(0.02)
        check(any("database link: refused the new version" in line for line in server.log),
              "no refusal logged: %r" % server.log)
        status, _, _ = server.get("/v1/define?word=dog")
        check(status == 200, "the old version is not served after a refusal: %d" % status)
        check(server.get("/v1/databases")[2] == before, "the version changed on a refusal")
    finally:
        server.stop()


def conventions(server):
    target = "/v1/define?word=dog"
    status, plain_headers, plain = server.get(target)
    check(status == 200 and "content-encoding" not in plain_headers, "identity unless asked")
    etag = plain_headers.get("etag", "")
    check(re.fullmatch(r'"[0-9a-f]{16}-[0-9a-f]{16}"', etag) is not None, "strong ETag: %r" % etag)
    check(plain_headers.get("cache-control") == "public, max-age=120", repr(plain_headers.get("cache-control")))
    check("Accept-Encoding" in plain_headers.get("vary", ""), "Vary: %r" % plain_headers.get("vary"))
    status, headers, packed = server.get(target, {"Accept-Encoding": "gzip"})
    check(headers.get("content-encoding") == "gzip" and gzip.decompress(packed) == plain, "gzip")
    check(headers.get("etag") not in ("", etag), "one ETag per coding")
    status, headers, body = server.get(target, {"If-None-Match": etag})
    check(status == 304 and body == b"" and headers.get("etag") == etag, "If-None-Match: %d %r" % (status, body))
    check("content-length" not in headers, "a 304 carries no length")
    status, _, _ = server.get(target, {"If-None-Match": '"0000000000000000-0000000000000000"'})
    check(status == 200, "another ETag: %d" % status)
    status, headers, _ = server.get(target, {"Accept-Encoding": "gzip;q=0"})
    check("content-encoding" not in headers, "q=0 refuses a coding")
    _, headers, _ = server.get(target, {"Origin": "https://example.org"})
    check(headers.get("access-control-allow-origin") == "https://example.org", "CORS: %r" % headers)
    _, headers, _ = server.get(target, {"Origin": "https://elsewhere.example"})
    check("access-control-allow-origin" not in headers, "CORS for another origin")
    conn = http.client.HTTPConnection("127.0.0.1", server.port, timeout=10)
    conn.request("OPTIONS", target, headers={"Origin": "https://example.org",
                                             "Access-Control-Request-Method": "GET"})
    r = conn.getresponse()
    r.read()
    check(r.status == 204 and r.getheader("Access-Control-Allow-Methods") == "GET, HEAD", "preflight: %d" % r.status)
    conn.close()


def main():
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "source")
        shutil.copytree(SOURCE, source)
        changed = os.path.join(tmp, "changed")
        shutil.copytree(SOURCE, changed)
        path = os.path.join(changed, "noun.animal")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        check("gloss: an animal that has a backbone" in text, "the sample's gloss of vertebrate changed")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace("gloss: an animal that has a backbone", "gloss: " + NEW_GLOSS))
        served = os.path.join(tmp, "served")
        build(source, served)
        other = os.path.join(tmp, "other")
        shutil.copytree(SAMPLE, other)

        server = Server("--dict", "127.0.0.1:0", "--db", served, "--db", "other=" + other,
                        "--cors", "https://example.org", "--max-age", "120")
        try:
            several_databases(server)
            conventions(server)
            republish_under_clients(server, served, changed, source)
        finally:
            server.stop()
        damaged_is_refused(tmp)
    print("operator test passed")


main()
