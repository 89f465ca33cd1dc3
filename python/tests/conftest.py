"""Shared fixtures: the sample database, the programs, the lexicon source."""

import os
import shutil
import subprocess

import pytest

import lexora

SOURCE_DIR = os.environ.get("LEXORA_SOURCE_DIR",
                            os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
BUILD_DIR = os.environ.get("LEXORA_BUILD_DIR", os.path.join(SOURCE_DIR, "build"))
SAMPLE_DICT = os.path.join(BUILD_DIR, "dict")
LX = os.environ.get("LEXORA_LX", os.path.join(BUILD_DIR, "lx"))
LXDB = os.environ.get("LEXORA_LXDB", os.path.join(BUILD_DIR, "lxdb"))
LEXORA_CMD = os.environ.get("LEXORA_CMD", os.path.join(BUILD_DIR, "lexora"))
LEXICON = os.path.join(SOURCE_DIR, "data", "lexicon")


@pytest.fixture(scope="session")
def db():
    return lexora.open(SAMPLE_DICT)


@pytest.fixture
def dict_copy(tmp_path):
    """A private copy of the sample database that a test may damage."""
    dest = tmp_path / "dict"
    shutil.copytree(SAMPLE_DICT, dest)
    return dest


def run(argv, env_extra=None, timeout=60, cwd=None):
    env = dict(os.environ)
    env.update(env_extra or {})
    return subprocess.run(argv, capture_output=True, env=env, timeout=timeout, check=False,
                          cwd=cwd)
