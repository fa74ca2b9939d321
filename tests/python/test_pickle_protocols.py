"""Protocols 2 to 5 write the very bytes that stored pickles hold, and pybind11's common base class
of the registered classes refuses to be instantiated."""
import json
import pathlib
import pickle
import sys

import pytest

from conftest import MODULE_DIR
from helpers import run_python
from pickle_samples import SAMPLES

TESTS_DIR = pathlib.Path(__file__).resolve().parent

# Runs each case in a forked child of one fresh interpreter, since calls of the base class used to
# abort, and prints {case: outcome}.
CASES = """
import json
import zumra
from forked import run_forked

BASE = zumra.ZumraPoint.__base__
cases = {}
cases["ZumraPoint.__base__()"] = lambda: zumra.ZumraPoint.__base__()
cases["base.__new__(base)"] = lambda: BASE.__new__(BASE)
cases["ZumraPoint.__new__(base)"] = lambda: zumra.ZumraPoint.__new__(BASE)
cases["Python subclass of the base"] = lambda: type("Bare", (BASE,), {})()
print(json.dumps({case: run_forked(call) for case, call in cases.items()}))
"""

BASE_REFUSED = {
    "raised": "TypeError",
    "message": "cannot create 'pybind11_object' instances: no class among its bases has a native type",
}


@pytest.fixture(scope="module")
def outcomes():
    result = run_python(sys.executable, CASES, path=(MODULE_DIR, TESTS_DIR))
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout)


@pytest.mark.parametrize(
    "case", ["ZumraPoint.__base__()", "base.__new__(base)", "ZumraPoint.__new__(base)", "Python subclass of the base"]
)
def test_the_common_base_class_refuses_to_be_instantiated(outcomes, case):
    expected = dict(BASE_REFUSED)
    if case == "Python subclass of the base":
        expected["message"] = expected["message"].replace("'pybind11_object'", "'Bare'")
    assert outcomes[case] == expected


PINNED = json.loads((TESTS_DIR / "pinned_pickles.json").read_text())


@pytest.mark.parametrize("protocol", [2, 3, 4, 5])
@pytest.mark.parametrize("name", SAMPLES)
def test_protocols_2_to_5_write_the_pinned_bytes(name, protocol):
    assert pickle.dumps(SAMPLES[name](), protocol).hex() == PINNED[name][str(protocol)]

