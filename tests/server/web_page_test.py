#!/usr/bin/python3
"""The web page as the server renders it, in headless Chromium: the search box
has the focus on load and again on "/", a relation leads to its sense with the
word marked, relations read in plain words, long entries get a part-of-speech
bar, the page works with scripts off, and the modes of newer endpoints (meaning
search, similar senses, several databases) show only when the server answers
them. Meaning search and similar senses are tried against a small stand-in
that answers those endpoints in their documented shapes and passes the rest
to a real server of two databases.

    web_page_test.py LEXORA_PROGRAM DB_DIR [--screenshot PNG]

Exits 77 (skipped) when the browser or its driver is not installed.
"""
import json
import os
import shutil
import signal
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.parse
import urllib.request
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from web_support import arguments, browser, start_server  # noqa: E402  (exits 77 without selenium)
from selenium.common.exceptions import StaleElementReferenceException  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.support.ui import Select, WebDriverWait  # noqa: E402

WINDOW = "1000,900"


class Modes:
    """A stand-in for a server with meaning search and similar senses; the
    rest goes to a real server of two databases."""

    def __init__(self, upstream):
        self.upstream = upstream
        self.seen = []  # (path, db) of every request
        outer = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                url = urllib.parse.urlsplit(self.path)
                q = urllib.parse.parse_qs(url.query)
                outer.seen.append((url.path, q.get("db", [""])[0]))
                if url.path == "/v1/search":
                    hits = [] if q.get("q", [""])[0] == "a" else [
                        {"pos": "noun", "offset": s["offset"], "score": 7.5 - i, "synset": s}
                        for i, s in enumerate(outer.senses("dog", 2))]
                    return self.json(200, {"query": q.get("q", [""])[0], "results": hits})
                if url.path == "/v1/similar":
                    hits = [{"score": 0.9, "synset": s} for s in outer.senses("puppy", 1)]
                    return self.json(200, {"word": q.get("word", [""])[0], "measure": "wup", "results": hits})
                with urllib.request.urlopen(outer.upstream + self.path) as r:
                    body = r.read()
                    self.send_response(r.status)
                    self.send_header("Content-Type", r.headers["Content-Type"])
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    self.wfile.write(body)

            def json(self, status, doc):
                body = json.dumps(doc).encode()
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.base = "http://127.0.0.1:%d" % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def senses(self, word, n):
        with urllib.request.urlopen(self.upstream + "/v1/define?pos=noun&word=" + word) as r:
            doc = json.load(r)
        out = []
        for s in doc["entries"][0]["senses"][:n]:
            s = dict(s)
            s["pos"] = "noun"
            out.append(s)
        return out


def main():
    args = arguments()

    proc, base = start_server(args.program, args.db)
    servers = [proc]
    profiles = [tempfile.mkdtemp(prefix="lexora-page-test-") for _ in range(3)]
    drivers = []
    modes = None
    try:
        # --- the page of a server without the newer endpoints -------------------
        driver = browser(profiles[0], WINDOW)
        drivers.append(driver)
        wait = WebDriverWait(driver, 15, ignored_exceptions=[StaleElementReferenceException])
        active_id = lambda: driver.execute_script("return document.activeElement && document.activeElement.id")

        driver.get(base + "/?q=dog")
        wait.until(lambda d: active_id() == "q")
        assert driver.execute_script("return document.documentElement.dataset.enhanced") == "1"
        assert driver.find_element(By.ID, "q").get_attribute("value") == "dog"
        # "/" brings the focus back from anywhere but a field.
        driver.find_element(By.CSS_SELECTOR, "section.pos h2").click()
        driver.execute_script("document.activeElement.blur()")
        assert active_id() != "q"
        ActionChains(driver).send_keys("/").perform()
        wait.until(lambda d: active_id() == "q")
        assert driver.find_element(By.ID, "q").get_attribute("value") == "dog", "the key is not typed"

        # A long entry: a bar of its parts of speech.
        bar = [a.get_attribute("href").rsplit("#", 1)[1]
               for a in driver.find_elements(By.CSS_SELECTOR, "nav.posbar a")]
        assert bar == ["pos-noun", "pos-verb"], bar
        # Relations in plain words, the technical name as a tooltip.
        names = {e.get_attribute("title"): e.text for e in driver.find_elements(By.CSS_SELECTOR, "dl.rel .relname")}
        assert names.get("member holonym") == "member of", names
        assert names.get("hypernym") == "kind of", names

        # A relation leads to the sense it names, not to every sense of the word.
        man = driver.find_element(By.CSS_SELECTOR, "li.sense[data-sense='2'] dl.rel a.target[data-word='man']")
        man.click()
        wait.until(lambda d: "offset=" in d.current_url)
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(driver.current_url).query)
        assert query["pos"] == ["noun"] and query["w"] == ["1"], driver.current_url
        wait.until(lambda d: d.execute_script(
            "const h = document.querySelector('section.synset h3.lemma'); return h && h.textContent === 'man';"))
        assert len(driver.find_elements(By.CSS_SELECTOR, "li.sense")) == 1
        assert driver.find_element(By.CSS_SELECTOR, "li.sense mark").text == "man"
        assert driver.find_element(By.ID, "q").get_attribute("value") == "man"
        driver.back()
        wait.until(lambda d: d.current_url.endswith("/?q=dog"))
        wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, "li.sense[data-sense='7']"))

        # Each mode shows exactly when this server answers its endpoint.
        def answers(path):
            try:
                with urllib.request.urlopen(base + path):
                    return True
            except urllib.error.HTTPError as e:
                return e.code != 404
        has_search = answers("/v1/search?q=a&limit=1")
        has_similar = answers("/v1/similar?word=dog&pos=noun&sense=1&limit=1")
        wait.until(lambda d: d.find_element(By.ID, "mode").is_displayed() or not has_search)
        time.sleep(0.5)  # the probes of the endpoints this server lacks have answered
        assert driver.find_element(By.ID, "mode").is_displayed() == has_search
        assert bool(driver.find_elements(By.CSS_SELECTOR, "details.similar")) == has_similar
        assert not driver.find_element(By.ID, "db").is_displayed(), "one database: no chooser"
        if has_similar:
            # The server's own similar senses lead to senses of the same part of speech.
            details = driver.find_element(By.CSS_SELECTOR, "li.sense[data-sense='1'] details.similar")
            details.find_element(By.TAG_NAME, "summary").click()
            link = wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, "details.similar[open] ol a.target"))[0]
            query = urllib.parse.parse_qs(urllib.parse.urlsplit(link.get_attribute("href")).query)
            assert query["pos"] == ["noun"] and query["offset"][0].isdigit(), link.get_attribute("href")
            word = link.text
            link.click()
            wait.until(lambda d: d.execute_script(
                "const h = document.querySelector('section.synset h3.lemma'); return h && h.textContent === arguments[0];",
                word))
            driver.get(base + "/?q=dog")
            wait.until(lambda d: active_id() == "q")
        if has_search:
            # Meaning search of the server itself: hits link to their senses.
            Select(driver.find_element(By.ID, "mode")).select_by_value("search")
            box = driver.find_element(By.ID, "q")
            box.clear()
            box.send_keys("an animal that barks" + Keys.ENTER)
            hits = wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, "ol.hits li a.target"))
            dog = [a for a in hits if a.text == "dog"]
            assert dog, [a.text for a in hits]
            dog[0].click()
            wait.until(lambda d: d.execute_script(
                "const h = document.querySelector('section.synset h3.lemma'); return h && h.textContent === 'dog';"))
            driver.get(base + "/?q=dog")

        if args.screenshot:
            driver.get(base + "/?q=dog")
            wait.until(lambda d: active_id() == "q")
            driver.save_screenshot(args.screenshot)

        # --- scripts off: the server's page alone ------------------------------
        plain = browser(profiles[1], WINDOW, javascript=False)
        drivers.append(plain)
        plain.get(base + "/?q=dog")
        assert plain.execute_script("return document.documentElement.dataset.enhanced") is None, "scripts ran"
        lemmas = [h.text for h in plain.find_elements(By.CSS_SELECTOR, "section.pos h3.lemma")]
        assert "dog" in lemmas, lemmas
        assert [s.get_attribute("data-pos") for s in plain.find_elements(By.CSS_SELECTOR, "section.pos")][:2] == \
            ["noun", "verb"]
        plain.find_element(By.CSS_SELECTOR, "dl.rel a.target[data-word='canine']").click()
        assert plain.find_element(By.CSS_SELECTOR, "section.synset h3.lemma").text == "canine"
        box = plain.find_element(By.ID, "q")
        box.clear()
        box.send_keys("wet" + Keys.ENTER)
        WebDriverWait(plain, 15).until(lambda d: "q=wet" in d.current_url)
        assert "wet" in [h.text for h in plain.find_elements(By.CSS_SELECTOR, "section.pos h3.lemma")]
        plain.get(base + "/?q=dgo")
        assert plain.find_element(By.CSS_SELECTOR, "p.didyoumean a.suggestion").text

        # --- a server with the newer endpoints ----------------------------------
        two, two_base = start_server(args.program, "lexora=" + args.db, "second=" + args.db)
        servers.append(two)
        modes = Modes(two_base)
        rich = browser(profiles[2], WINDOW)
        drivers.append(rich)
        wait = WebDriverWait(rich, 15, ignored_exceptions=[StaleElementReferenceException])
        rich.get(modes.base + "/?q=dog")
        wait.until(lambda d: d.find_element(By.ID, "mode").is_displayed())
        # Similar senses under each noun and verb sense, fetched when opened.
        details = wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, "li.sense[data-sense='1'] details.similar"))
        details[0].find_element(By.TAG_NAME, "summary").click()
        link = wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, "details.similar[open] ol a.target"))[0]
        assert "offset=" in link.get_attribute("href")
        # Meaning search: hits link to their senses.
        Select(rich.find_element(By.ID, "mode")).select_by_value("search")
        box = rich.find_element(By.ID, "q")
        box.clear()
        box.send_keys("an animal that barks" + Keys.ENTER)
        hits = wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, "ol.hits li a.target"))
        assert "mode=search" in rich.current_url, rich.current_url
        hits[0].click()
        wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, "section.synset h3.lemma"))
        # Several databases: a chooser, and every request names the choice.
        rich.get(modes.base + "/?q=dog")
        chooser = wait.until(lambda d: d.find_element(By.ID, "db") if d.find_element(By.ID, "db").is_displayed() else None)
        assert [o.get_attribute("value") for o in Select(chooser).options] == ["lexora", "second"]
        Select(chooser).select_by_value("second")
        wait.until(lambda d: "db=second" in d.current_url)
        box = rich.find_element(By.ID, "q")
        box.clear()
        box.send_keys("ca")
        wait.until(lambda d: ("/v1/complete", "second") in modes.seen)
        links = [a.get_attribute("href") for a in rich.find_elements(By.CSS_SELECTOR, "div.words a")]
        assert links and all("db=second" in h for h in links), links[:3]
        print("web page rendering: ok")
    finally:
        for d in drivers:
            d.quit()
        if modes is not None:
            modes.server.shutdown()
        for p in profiles:
            shutil.rmtree(p, ignore_errors=True)
        for server in servers:
            server.send_signal(signal.SIGTERM)
            try:
                server.wait(timeout=15)
            except Exception:
                server.kill()


if __name__ == "__main__":
    main()
