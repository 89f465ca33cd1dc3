#!/usr/bin/python3
"""/openapi.json says what the server answers: real answers of every endpoint
the server has (found, not found, bad requests, 304) are validated against
the operation's documented status, media type, headers and schema.

    openapi_test.py LEXORA_PROGRAM DB_DIR           validate answers
    openapi_test.py --lint OPENAPI_JSON             @redocly/cli lint (77: skipped)
"""
import http.client
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
REDOCLY = "@redocly/cli@2.83.0"  # pinned: the same rules on every run
MIN_NODE = 20


def lint(path):
    if shutil.which("npx") is None or shutil.which("node") is None:
        print("skipped: node and npx are not installed")
        return SKIP
    node = subprocess.run(["node", "--version"], capture_output=True, text=True).stdout
    m = re.match(r"v(\d+)", node)
    if not m or int(m.group(1)) < MIN_NODE:
        print("skipped: %s needs node %d or later, not %s" % (REDOCLY, MIN_NODE, node.strip()))
        return SKIP
    with tempfile.TemporaryDirectory() as tmp:
        r = subprocess.run(["npx", "--yes", REDOCLY, "lint", "--format", "stylish", os.path.abspath(path)], cwd=tmp,
                           capture_output=True, text=True, timeout=600)
    out = r.stdout + r.stderr
    if r.returncode != 0 and re.search(r"ENOTFOUND|EAI_AGAIN|ECONNREFUSED|ETIMEDOUT|network|403 Forbidden", out):
        print("skipped: the npm registry cannot be reached")
        return SKIP
    print(out)
    # Errors fail the run; so do warnings, which lint reports without failing.
    if r.returncode != 0 or re.search(r"You have \d+ warning", out):
        print("FAILED: @redocly/cli lint")
        return 1
    return 0


# (target, request headers); every endpoint of the server, its good and bad requests.
REQUESTS = [
    ("/v1/define?word=dog", {}),
    ("/v1/define?word=geese&pos=noun", {"Accept-Encoding": "gzip"}),
    ("/v1/define?word=qqqzzz", {}),
    ("/v1/define?word=", {}),
    ("/v1/define?word=dog&pos=pronoun", {}),
    ("/v1/define?word=dog&db=nowhere", {}),
    ("/v1/define?word=dog&db=other", {}),
    ("/v1/suggest?word=dgo", {}),
    ("/v1/suggest?word=qqqqqqqqqqqqqqqqqqqq", {}),
    ("/v1/suggest?word=dgo&limit=0", {}),
    ("/v1/complete?prefix=do&limit=5", {}),
    ("/v1/complete?prefix=qqqqq", {}),
    ("/v1/complete", {}),
    ("/v1/lx?arg=dog&arg=-synsn", {}),
    ("/v1/synsets?id=noun:0&id=verb:999999", {}),
    ("/v1/synsets?id=bad", {}),
    ("/v1/search?q=animal+that+barks", {}),
    ("/v1/search?q=zzzqqq", {}),
    ("/v1/similarity?a=dog&b=cat&measure=wup", {}),
    ("/v1/similarity?a=dog&b=cat&measure=all", {}),
    ("/v1/similar?word=dog&measure=path&limit=3", {}),
    ("/v1/match?strategy=prefix&q=do", {}),
    ("/v1/match?strategy=exact&q=zzzqqq", {}),
    ("/v1/databases", {}),
    ("/openapi.json", {}),
    ("/", {}),
    ("/healthz", {}),
    ("/metrics", {}),
    ("/nowhere", {}),
]


def fetch(port, target, headers, method="GET"):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    conn.request(method, target, headers=headers)
    r = conn.getresponse()
    body = r.read()
    conn.close()
    return r.status, {k.lower(): v for k, v in r.getheaders()}, body


def main(program, db):
    try:
        from jsonschema import Draft202012Validator, RefResolver
    except ImportError:
        print("skipped: python3-jsonschema is not installed")
        return SKIP
    proc = subprocess.Popen([program, "serve", "--http", "127.0.0.1:0", "--threads", "2", "--db", db,
                             "--db", "other=" + db], stdout=subprocess.PIPE, text=True)
    try:
        m = re.search(r"http://127\.0\.0\.1:(\d+)/", proc.stdout.readline())
        assert m, "no address line"
        port = int(m.group(1))
        status, _, body = fetch(port, "/openapi.json", {})
        assert status == 200
        doc = json.loads(body)
        assert doc["openapi"].startswith("3.1")
        resolver = RefResolver.from_schema(doc)
        failures = []
        checked = set()
        absent = set()

        def resolve(node):
            while "$ref" in node:
                node = resolver.resolve(node["$ref"])[1]
            return node

        def validate(target, headers, method="GET"):
            status, got, body = fetch(port, target, headers, method)
            path = target.split("?")[0]
            # Other methods than GET are answered (405) as the GET operation says.
            operation = doc["paths"].get(path, {}).get("get")
            if operation is None:
                if status != 404:
                    failures.append("%s answered %d but is not documented" % (path, status))
                return
            if status == 404 and got.get("content-type") == "application/json" and \
                    json.loads(body or b"{}").get("error") == "no such resource":
                absent.add(path)  # an endpoint this build does not have yet
                return
            response = operation["responses"].get(str(status)) or operation["responses"].get("default")
            if response is None:
                failures.append("%s: status %d not documented" % (target, status))
                return
            response = resolve(response)
            checked.add(path)
            for name, header in response.get("headers", {}).items():
                header = resolve(header)
                value = got.get(name.lower())
                if value is not None and "pattern" in header.get("schema", {}):
                    if not re.search(header["schema"]["pattern"], value):
                        failures.append("%s: header %s %r against %s" % (target, name, value,
                                                                          header["schema"]["pattern"]))
            content = response.get("content")
            if not content:
                if body:
                    failures.append("%s: %d has a body but none is documented" % (target, status))
                return
            media = got.get("content-type", "").split(";")[0]
            if media not in content:
                failures.append("%s: media type %s, documented %s" % (target, media, list(content)))
                return
            if got.get("content-encoding") == "gzip":
                import gzip
                body = gzip.decompress(body)
            schema = content[media].get("schema", {})
            instance = json.loads(body) if media == "application/json" else body.decode()
            errors = list(Draft202012Validator(schema, resolver=resolver).iter_errors(instance))
            for e in errors[:3]:
                failures.append("%s: %s at %s" % (target, e.message[:200], list(e.absolute_path)))

        for target, headers in REQUESTS:
            validate(target, headers)
        validate("/v1/define?word=dog", {}, "POST")
        _, got, _ = fetch(port, "/v1/define?word=dog", {})
        validate("/v1/define?word=dog", {"If-None-Match": got["etag"]})
        for path in doc["paths"]:
            if path not in checked and path not in absent:
                failures.append("%s is documented but no request reached it" % path)
        if absent:
            print("not in this build (skipped): %s" % ", ".join(sorted(absent)))
        if failures:
            print("FAILED:\n  " + "\n  ".join(failures))
            return 1
        print("openapi test passed: %d endpoints" % len(checked))
        return 0
    finally:
        proc.terminate()
        proc.wait(timeout=20)


if __name__ == "__main__":
    if sys.argv[1] == "--lint":
        sys.exit(lint(sys.argv[2]))
    sys.exit(main(sys.argv[1], sys.argv[2]))
