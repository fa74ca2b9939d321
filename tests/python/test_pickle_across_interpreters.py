"""A pickle written by one interpreter's build of zumra loads, with the same values, in the
builds of the other interpreters: the states carry no build-specific data."""
import functools
import pathlib

import pytest

from conftest import MODULE_DIR
from helpers import BUILDS, run_python, venv_python

TESTS_DIR = pathlib.Path(__file__).resolve().parent

# Prints the running version, the pickle of one sample of each picklable class, and what the
# samples hold.
WRITE = """
import pickle, sys
from pickle_samples import SAMPLES, describe
samples = {name: make() for name, make in SAMPLES.items()}
print("%d.%d" % sys.version_info[:2])
print(pickle.dumps(samples, protocol=PROTOCOL).hex())
print(repr({name: describe(obj) for name, obj in samples.items()}))
"""

# Prints the running version and what the objects loaded from the pickle hold.
READ = """
import pickle, sys
from pickle_samples import describe
loaded = pickle.loads(bytes.fromhex(DATA))
print("%d.%d" % sys.version_info[:2])
print(repr({name: describe(obj) for name, obj in loaded.items()}))
"""


def run(version, code):
    result = run_python(venv_python(version), code, path=(MODULE_DIR, TESTS_DIR))
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert lines[0] == version
    return lines[1:]


@functools.lru_cache(maxsize=None)
def written(writer, protocol):
    """The pickle of the samples that the writer's build makes, and what the samples hold."""
    return run(writer, WRITE.replace("PROTOCOL", str(protocol)))


PAIRS = [(writer, reader) for writer in BUILDS for reader in BUILDS if reader != writer]


@pytest.mark.parametrize("protocol", [2, 5])
@pytest.mark.parametrize(
    "writer, reader", [pytest.param(*pair, marks=pytest.mark.builds(*pair), id="%s-to-%s" % pair) for pair in PAIRS]
)
def test_a_pickle_from_one_build_loads_equal_in_another(writer, reader, protocol):
    data, held = written(writer, protocol)
    assert held.count("ZumraDetection") >= 3  # the samples are not empty
    assert run(reader, READ.replace("DATA", repr(data))) == [held]
