#!/usr/bin/python3
"""The web page of `lexora serve` in a real headless browser: type a prefix,
pick a completion, follow a synonym, go back and forward, follow a "Did you
mean" link, and fit a phone-sized window.

    web_test.py LEXORA_PROGRAM DB_DIR [--screenshot PNG]

Exits 77 (skipped) when the browser or its driver is not installed.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from web_support import arguments, browser, start_server  # noqa: E402  (exits 77 without selenium)
from selenium.common.exceptions import StaleElementReferenceException  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support import expected_conditions as EC  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402


def main():
    args = arguments()

    proc, base = start_server(args.program, args.db)
    profile = tempfile.mkdtemp(prefix="lexora-web-test-")
    driver = None
    try:
        driver = browser(profile, "1000,760")
        wait = WebDriverWait(driver, 15, ignored_exceptions=[StaleElementReferenceException])

        def showing(word):
            # Read in one script, so that a page being redrawn is never half seen.
            wait.until(lambda d: d.execute_script(
                "const lemmas = Array.from(document.querySelectorAll('section.pos h3.lemma'), h => h.textContent);"
                "return lemmas.includes(arguments[0]) && document.getElementById('q').value === arguments[0];",
                word))

        driver.get(base + "/")
        box = driver.find_element(By.ID, "q")
        box.send_keys("do")
        pick = wait.until(EC.element_to_be_clickable(
            (By.XPATH, "//ul[@id='completions']/li[normalize-space()='dog']")))
        pick.click()
        showing("dog")
        assert driver.current_url.endswith("/?q=dog"), driver.current_url
        # Grouped by part of speech, noun before verb.
        groups = [s.get_attribute("data-pos") for s in driver.find_elements(By.CSS_SELECTOR, "section.pos")]
        assert groups[:2] == ["noun", "verb"], groups
        # Pointer targets are links too.
        wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, "dl.rel a.target"))

        driver.find_element(By.XPATH, "//div[@class='words']/a[normalize-space()='pooch']").click()
        showing("pooch")
        assert driver.current_url.endswith("/?q=pooch"), driver.current_url

        driver.back()
        showing("dog")
        assert driver.current_url.endswith("/?q=dog"), driver.current_url
        driver.forward()
        showing("pooch")

        target = driver.find_element(By.CSS_SELECTOR, "dl.rel a.target")
        word = target.text
        target.click()
        showing(word)

        # A misspelling offers its suggestions as links.
        driver.get(base + "/?q=dgo")
        link = wait.until(EC.element_to_be_clickable(
            (By.XPATH, "//p[contains(@class,'didyoumean')]/a[normalize-space()='dog']")))
        assert "Did you mean" in driver.find_element(By.CSS_SELECTOR, "p.didyoumean").text
        link.click()
        showing("dog")

        # A phone-sized window: nothing wider than the screen.
        driver.set_window_size(390, 800)
        driver.get(base + "/?q=dog")
        showing("dog")
        overflow = driver.execute_script(
            "return document.documentElement.scrollWidth - document.documentElement.clientWidth;")
        assert overflow <= 0, "the page is %d pixels wider than a phone" % overflow

        if args.screenshot:
            driver.set_window_size(1000, 760)
            driver.get(base + "/?q=dog")
            showing("dog")
            driver.save_screenshot(args.screenshot)
        print("web page: ok")
    finally:
        if driver is not None:
            driver.quit()
        shutil.rmtree(profile, ignore_errors=True)
        proc.send_signal(signal.SIGTERM)
        try:
            status = proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            proc.kill()
            raise SystemExit("the server did not stop on SIGTERM")
    if status != 0:
        raise SystemExit("the server exited %d after SIGTERM" % status)


if __name__ == "__main__":
    main()
