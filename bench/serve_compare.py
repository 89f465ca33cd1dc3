#!/usr/bin/python3
"""Raw HTTP answers of two `lexora serve` builds compared byte for byte,
status line and header fields included.

usage: bench/serve_compare.py OLD_LEXORA NEW_LEXORA SAMPLE_DB SYNTH_DB [EVERY]

Both programs serve SAMPLE_DB, then SYNTH_DB. Asked of each: every lemma of
SAMPLE_DB and every EVERY-th (default 6) of SYNTH_DB in twelve written forms
(as listed, blanks, plural and verb endings, upper case, title case, hyphens,
underscores, a period, nonsense around it), the sample's also with pos=noun
and pos=verb, over keep-alive connections; and a few raw requests (HEAD,
HTTP/1.0, Connection: close, 400, 404, 405, 431, garbage) on connections of
their own. Exit status 1 when any answer differs.
"""
import socket
import subprocess
import sys
import threading
import time
import urllib.parse

RAW = [
    b"GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n",
    b"HEAD /v1/define?word=dog HTTP/1.1\r\nHost: x\r\n\r\n",
    b"GET /v1/define?word=dog HTTP/1.0\r\n\r\n",
    b"GET /v1/define?word=dog HTTP/1.0\r\nConnection: keep-alive\r\n\r\n",
    b"GET /v1/define?word=dog HTTP/1.1\r\nConnection: close\r\n\r\n",
    b"GET /nowhere HTTP/1.1\r\nHost: x\r\n\r\n",
    b"GET /v1/define HTTP/1.1\r\nHost: x\r\n\r\n",
    b"POST /v1/define HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc",
    # Not half-closed like the rest: the end of a client's stream while its
    # lx request runs stops the search (the client has gone).
    b"GET /v1/lx?arg=dog&arg=-synsn HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
    b"GET /v1/suggest?word=dgo HTTP/1.1\r\nHost: x\r\n\r\n",
    b"GET /v1/complete?prefix=do HTTP/1.1\r\nHost: x\r\n\r\n",
    b"GET / HTTP/1.1\r\nHost: x\r\n\r\n",
    b"GET /v1/define?word=%zz HTTP/1.1\r\nHost: x\r\n\r\n",
    b"GARBAGE\r\n\r\n",
    b"GET /healthz HTTP/1.1\r\nX-Big: " + b"a" * 9000 + b"\r\n\r\n",
]
CONNECTIONS = 8
BATCH = 200  # requests written at once on a connection


def lemmas(db, every):
    out, n = [], 0
    for pos in ("noun", "verb", "adj", "adv"):
        with open(f"{db}/{pos}.idx", "rb") as f:
            for line in f:
                if line.startswith(b" "):
                    continue
                if n % every == 0:
                    out.append(line.split(b" ", 1)[0].decode("latin-1"))
                n += 1
    return out


def forms(w):
    shown = w.replace("_", " ")
    return [w, shown, w + "s", w + "es", w + "ed", w + "ing", w.upper(), shown.title(),
            w.replace("_", "-"), w.replace("-", "_"), w + ".", "q" + w + "zx"]


def targets(words, with_pos):
    for w in words:
        for f in forms(w):
            q = urllib.parse.quote(f.encode("latin-1"), safe="")
            yield f"/v1/define?word={q}"
            if with_pos:
                yield f"/v1/define?word={q}&pos=noun"
                yield f"/v1/define?word={q}&pos=verb"


def raw_exchange(port, request):
    with socket.create_connection(("127.0.0.1", port)) as s:
        s.sendall(request)
        if b"Connection: close" not in request:
            s.shutdown(socket.SHUT_WR)
        data = b""
        while chunk := s.recv(65536):
            data += chunk
    return data


def answers(sock, n):
    buf, out = b"", []
    for _ in range(n):
        while b"\r\n\r\n" not in buf:
            buf += sock.recv(1 << 20) or sys.exit("a server closed the connection")
        end = buf.index(b"\r\n\r\n") + 4
        length = 0
        for line in buf[:end].split(b"\r\n"):
            if line.lower().startswith(b"content-length:"):
                length = int(line.split(b":")[1])
        while len(buf) < end + length:
            buf += sock.recv(1 << 20) or sys.exit("a server closed the connection")
        out.append(buf[:end + length])
        buf = buf[end + length:]
    return out


def ask(port, ts, results, k):
    got = []
    with socket.create_connection(("127.0.0.1", port)) as s:
        for i in range(0, len(ts), BATCH):
            batch = ts[i:i + BATCH]
            s.sendall(b"".join(f"GET {t} HTTP/1.1\r\nHost: x\r\n\r\n".encode() for t in batch))
            got.extend(answers(s, len(batch)))
    results[k] = got


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def serve(program, db):
    port = free_port()
    p = subprocess.Popen([program, "serve", "--http", f"127.0.0.1:{port}", "--db", db, "--threads", "2"],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(200):
        try:
            socket.create_connection(("127.0.0.1", port)).close()
            return p, port
        except OSError:
            time.sleep(0.05)
    p.kill()
    sys.exit(f"{program} does not answer")


def compare(old, new, db, ts):
    (po, a), (pn, b) = serve(old, db), serve(new, db)
    try:
        differ, size = 0, 0
        for request in RAW:
            x, y = raw_exchange(a, request), raw_exchange(b, request)
            if x != y:
                differ += 1
                print("differs:", request[:60], x[:300], y[:300], sep="\n  ")
        chunks = [ts[i::CONNECTIONS] for i in range(CONNECTIONS)]
        ra, rb = [None] * CONNECTIONS, [None] * CONNECTIONS
        threads = [threading.Thread(target=ask, args=(a, chunks[i], ra, i)) for i in range(CONNECTIONS)]
        threads += [threading.Thread(target=ask, args=(b, chunks[i], rb, i)) for i in range(CONNECTIONS)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        for i in range(CONNECTIONS):
            for t, x, y in zip(chunks[i], ra[i], rb[i]):
                size += len(x)
                if x != y:
                    differ += 1
                    if differ <= 5:
                        print("differs:", t, x[:400], y[:400], sep="\n  ")
        print(f"{db}: {len(ts) + len(RAW)} answers, {size} bytes compared, {differ} differ")
        return differ
    finally:
        po.kill()
        pn.kill()
        po.wait()
        pn.wait()


def main():
    if len(sys.argv) not in (5, 6):
        sys.exit(__doc__)
    old, new, sample, synth = sys.argv[1:5]
    every = int(sys.argv[5]) if len(sys.argv) == 6 else 6
    sample_targets = list(targets(lemmas(sample, 1), True))
    differ = compare(old, new, sample, sample_targets)
    differ += compare(old, new, synth, sample_targets + list(targets(lemmas(synth, every), False)))
    sys.exit(1 if differ else 0)


if __name__ == "__main__":
    main()
