"""What the web page tests share: a `lexora serve` on a free port and headless
Chromium under WebDriver. Importing it exits 77 (skipped) when selenium is not
installed; browser() does when Chromium or its driver is not.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys

SKIP = 77

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
except ImportError:
    print("selenium is not installed; skipped")
    sys.exit(SKIP)


def arguments():
    """The command line of a web page test: LEXORA_PROGRAM DB_DIR [--screenshot PNG]."""
    ap = argparse.ArgumentParser()
    ap.add_argument("program")
    ap.add_argument("db")
    ap.add_argument("--screenshot")
    return ap.parse_args()


def start_server(program, *databases):
    """`program serve` of `databases` (each a --db value) on a free port:
    the process and the address of its web page."""
    command = [program, "serve", "--http", "127.0.0.1:0"]
    for db in databases:
        command += ["--db", db]
    proc = subprocess.Popen(command + ["--threads", "2"],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    line = proc.stdout.readline()
    m = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
    if not m:
        proc.kill()
        raise SystemExit("the server did not start: %r %s" % (line, proc.stderr.read()))
    return proc, "http://127.0.0.1:%s" % m.group(1)


def browser(profile, window_size, javascript=True):
    """Headless Chromium with its own profile directory, at `window_size`
    ("WIDTH,HEIGHT"), with scripts or without."""
    chromium = shutil.which("chromium")
    driver_path = shutil.which("chromedriver")
    if not chromium or not driver_path:
        print("chromium or chromedriver is not installed; skipped")
        sys.exit(SKIP)
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    for flag in ("--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--disable-default-apps",
                 "--user-data-dir=" + profile, "--window-size=" + window_size):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    if not javascript:
        options.add_experimental_option("prefs", {"profile.managed_default_content_settings.javascript": 2})
    return webdriver.Chrome(service=Service(driver_path), options=options)
