"""Paths of the built programs and the bundled examples, from the test's
environment (set by ctest) or the layout of a build in build/."""
import os
import pathlib
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
BIN = pathlib.Path(os.environ.get("CXEVAL_BIN", ROOT / "build"))
EXAMPLES = pathlib.Path(os.environ.get("CXEVAL_EXAMPLES", ROOT / "examples"))
DATA = ROOT / "tests" / "data"
OBO = EXAMPLES / "go" / "go-subset.obo.gz"
GAF = EXAMPLES / "go" / "human-subset.gaf.gz"


def run(program, *args, check=True):
    """Standard output of a built program, as bytes."""
    r = subprocess.run([str(BIN / program), *map(str, args)], stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE)
    if check and r.returncode != 0:
        raise AssertionError(f"{program} {args}: {r.returncode}\n{r.stderr.decode()}")
    return r.stdout


@pytest.fixture
def tmp(tmp_path):
    return tmp_path
