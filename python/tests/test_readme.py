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


def test_stubs_name_what_the_module_has():
    import ast

    import lexora
    with open(os.path.join(os.path.dirname(lexora.__file__), "__init__.pyi"), encoding="utf-8") as f:
        tree = ast.parse(f.read())
    stubbed = {}
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            stubbed[node.name] = {n.name for n in node.body if isinstance(n, ast.FunctionDef)}
        elif isinstance(node, ast.FunctionDef):
            stubbed[node.name] = None
    assert set(lexora.__all__) <= set(stubbed)
    for name, members in stubbed.items():
        obj = getattr(lexora, name)
        public = {m for m in dir(obj) if not m.startswith("_")} if members is not None else set()
        if isinstance(obj, type) and not issubclass(obj, Exception):
            assert public == {m for m in members if not m.startswith("_")}, name
