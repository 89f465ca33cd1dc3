"""The README's Python example runs as written."""

import os
import re
import sys

from conftest import SOURCE_DIR, run


def test_readme_python_example_runs():
    with open(os.path.join(SOURCE_DIR, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    section = readme.split("## Use from Python", 1)[1].split("\n## ", 1)[0]
    code = re.search(r"```python\n(.*?)```", section, re.S).group(1)
    proc = run([sys.executable, "-c", code])
    assert proc.returncode == 0, proc.stderr
    assert "dog" in proc.stdout.decode()


def test_help_shows_the_interface():
    proc = run([sys.executable, "-c", "import lexora; help(lexora)"], {"PAGER": "cat"})
    text = proc.stdout.decode()
    for name in ("define", "closure", "to_dict", "DatabaseError", "base_forms", "Pointer"):
        assert name in text
