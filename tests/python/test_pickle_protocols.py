"""Every pickle protocol duplicates the picklable classes: protocols 0 and 1 as protocol 2 does, and
protocols 2 to 5 with the very bytes that stored pickles hold. pybind11's common base class of the
registered classes refuses to be instantiated."""
import json
import pathlib
import pickle
import sys

import pytest

import zumra
from conftest import MODULE_DIR
from helpers import run_python
from pickle_samples import SAMPLES

TESTS_DIR = pathlib.Path(__file__).resolve().parent
PROTOCOLS = range(pickle.HIGHEST_PROTOCOL + 1)

# The arguments of a Python subclass instance of each picklable class.
SUBCLASS_ARGUMENTS = {
    "ZumraPoint": "(0.25, 0.5, 0.75)",
    "ZumraBBox": "(0.1, 0.2, 0.3, 0.4)",
    "ZumraUniqueID": "(42,)",
    "ZumraUserMeta": "(-7, 'x', 2.5)",
    "ZumraClassification": "('color', 3, 'red', 0.875)",
    "ZumraLandmarks": "('face', [zumra.ZumraPoint(0.1, 0.2, 0.9)], 0.5, [(0, 1)])",
    "ZumraDepthMask": "([1.0, 2.0], 2, 1, 0.5)",
    "ZumraROI": "(UNIT,)",
    "ZumraDetection": "(UNIT, 3, 'car', 0.75)",
}
VALUE_TYPES = ("ZumraPoint", "ZumraBBox")

# Runs each case in a forked child of one fresh interpreter, since protocols 0 and 1 and calls of
# the base class used to abort, and prints {case: outcome}.
CASES = """
import json, pickle
import zumra
from forked import run_forked
from pickle_samples import SAMPLES, describe

UNIT = zumra.ZumraBBox(0.0, 0.0, 1.0, 1.0)
BASE = zumra.ZumraPoint.__base__
SUBCLASSES = {}
for name, args in SUBCLASS_ARGUMENTS.items():
    cls = getattr(zumra, name)
    SUBCLASSES[name] = (type(name + "Subclass", (cls,), {}), eval(args))
    globals()[name + "Subclass"] = SUBCLASSES[name][0]


def cycle(make, protocol):
    original = make()
    loaded = pickle.loads(pickle.dumps(original, protocol))
    return type(loaded).__name__, loaded is not original, describe(loaded) == describe(original)


cases = {}
for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
    for name, make in SAMPLES.items():
        cases["%s/%d" % (name, protocol)] = lambda make=make, p=protocol: cycle(make, p)
        cls, args = SUBCLASSES[name]
        cases["%s subclass/%d" % (name, protocol)] = lambda cls=cls, args=args, p=protocol: cycle(
            lambda: cls(*args), p)
        blank = getattr(zumra, name)
        cases["blank %s/%d" % (name, protocol)] = lambda cls=blank, p=protocol: pickle.dumps(cls.__new__(cls), p)
    cases["ZumraTileROI/%d" % protocol] = lambda p=protocol: cycle(
        lambda: zumra.ZumraTileROI(UNIT, 1, 0.5, 0.5, 1, zumra.SINGLE_SCALE), p)
cases["ZumraPoint.__base__()"] = lambda: zumra.ZumraPoint.__base__()
cases["base.__new__(base)"] = lambda: BASE.__new__(BASE)
cases["ZumraPoint.__new__(base)"] = lambda: zumra.ZumraPoint.__new__(BASE)
cases["Python subclass of the base"] = lambda: type("Bare", (BASE,), {})()
print(json.dumps({case: run_forked(call) for case, call in cases.items()}))
""".replace("SUBCLASS_ARGUMENTS", repr(SUBCLASS_ARGUMENTS))

BASE_REFUSED = {
    "raised": "TypeError",
    "message": "cannot create 'pybind11_object' instances: no class among its bases has a native type",
}


@pytest.fixture(scope="module")
def outcomes():
    result = run_python(sys.executable, CASES, path=(MODULE_DIR, TESTS_DIR))
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout)


@pytest.mark.parametrize("protocol", PROTOCOLS)
@pytest.mark.parametrize("name", SAMPLES)
def test_every_protocol_gives_a_new_object_with_equal_values(outcomes, name, protocol):
    assert outcomes["%s/%d" % (name, protocol)] == {"returned": repr((name, True, True))}


@pytest.mark.parametrize("protocol", PROTOCOLS)
@pytest.mark.parametrize("name", SAMPLES)
def test_python_subclasses_fare_in_every_protocol_as_in_protocol_2(outcomes, name, protocol):
    outcome = outcomes["%s subclass/%d" % (name, protocol)]
    assert outcome == outcomes["%s subclass/2" % name]
    if name in VALUE_TYPES:
        assert outcome == {"returned": repr((name + "Subclass", True, True))}
    else:
        assert outcome["raised"] == "TypeError" and "not an alias instance" in outcome["message"]


@pytest.mark.parametrize("protocol", PROTOCOLS)
@pytest.mark.parametrize("name", SAMPLES)
def test_an_instance_without_native_object_is_refused_in_every_protocol(outcomes, name, protocol):
    assert outcomes["blank %s/%d" % (name, protocol)] == {
        "raised": "TypeError",
        "message": "zumra.%s object is not initialized: its __init__ or __setstate__ has not run, or failed" % name,
    }


@pytest.mark.parametrize("protocol", PROTOCOLS)
def test_a_tile_pickles_but_does_not_unpickle_in_any_protocol(outcomes, protocol):
    outcome = outcomes["ZumraTileROI/%d" % protocol]
    assert outcome == outcomes["ZumraTileROI/2"]
    assert outcome["raised"] == "RuntimeError"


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

