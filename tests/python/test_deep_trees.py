"""Region trees far deeper than real frames nest: released safely at any depth, shallow-copied at
any depth, and walked recursively only by code that raises a Python error at depth. Chains of
tensors, each made over the previous one's storage, are released safely at any length. Each case
runs in a fresh interpreter, so that a crash fails the case instead of ending the run."""
import sys
import textwrap

import pytest

from conftest import MODULE_DIR, TEST_MODULE_DIR
from helpers import run_python

CHAIN = """
import copy, pickle, zumra
UNIT = zumra.ZumraBBox(0.0, 0.0, 1.0, 1.0)

def chain(levels, make=lambda: zumra.ZumraDetection(UNIT, 1, "car", 0.5)):
    top = make()
    for _ in range(levels - 1):
        parent = make()
        parent.add_object(top)
        top = parent
    return top

def depth(obj):
    levels = 1
    while obj.get_objects():
        (obj,) = obj.get_objects()
        levels += 1
    return levels
"""

# name: (what the case prints, its code)
CASES = {
    "releasing 200000 levels of regions": ("released", """
        top = chain(200000, lambda: zumra.ZumraROI(UNIT))
        del top
        print("released")
    """),
    "releasing 200000 levels of detections from the bottom's Python object": ("car", """
        bottom = zumra.ZumraDetection(UNIT, 1, "car", 0.5)
        top = bottom
        for _ in range(199999):
            parent = zumra.ZumraDetection(UNIT, 1, "car", 0.5)
            parent.add_object(top)
            top = parent
        del top, parent
        print(bottom.get_label())
    """),
    "a shallow copy of a ROI over 1200 levels shares them": ("copied", """
        roi = zumra.ZumraROI(UNIT)
        roi.add_object(chain(1200))
        copied = copy.copy(roi)
        (original_top,) = roi.get_objects()
        (copied_top,) = copied.get_objects()
        assert depth(copied_top) == 1200
        assert copied_top.get_objects()[0] is original_top.get_objects()[0]
        print("copied")
    """),
    "a shallow copy of a detection over 1200 levels": ("copied", """
        top = chain(1200)
        copied = copy.copy(top)
        assert copied is not top and depth(copied) == 1200
        print("copied")
    """),
    "a deep copy of 1200 levels raises RecursionError": ("refused", """
        try:
            copy.deepcopy(chain(1200))
        except RecursionError:
            print("refused")
    """),
    "pickling 1200 levels raises RecursionError": ("refused", """
        try:
            pickle.dumps(chain(1200))
        except RecursionError:
            print("refused")
    """),
}


# Each tensor is made over a view of the previous one's storage, and so keeps it alive: the chain
# shares the first array's memory, and a write to that array shows through the last tensor.
TENSOR_CHAIN = """
import numpy as np, zumra

def tensor_chain(length, view):
    first = np.arange(16, dtype=np.uint8)
    tensor = zumra.ZumraTensor(first, "t", 1, 1, 16, 0.0, 1.0, 0)
    for _ in range(length - 1):
        tensor = zumra.ZumraTensor(view(tensor), "t", 1, 1, 16, 0.0, 1.0, 0)
    first[3] = 99
    assert tensor.get(0, 0, 3) == 99
    return tensor
"""

TENSOR_VIEWS = {
    "numpy.asarray": "np.asarray",
    "memoryview": "memoryview",
    "numpy.frombuffer": "lambda t: np.frombuffer(t, dtype=np.uint8)",
}


RELEASES = [(view, "Python") for view in TENSOR_VIEWS] + [("numpy.asarray", "a native thread")]


@pytest.mark.parametrize("view, released_by", RELEASES, ids=["%s, by %s" % case for case in RELEASES])
def test_releasing_a_chain_of_100000_tensors_over_each_other(view, released_by):
    code = "tensor = tensor_chain(100000, %s)\n" % TENSOR_VIEWS[view]
    if released_by == "Python":
        code += "del tensor\n"
    else:
        code += "tensor_probe.hold(tensor)\ndel tensor\ntensor_probe.release_on_native_thread()\n"
    result = run_python(sys.executable, "import tensor_probe\n" + TENSOR_CHAIN + code + "print('released')\n",
                        path=(TEST_MODULE_DIR, MODULE_DIR))
    assert (result.returncode, result.stdout, result.stderr[-2000:]) == (0, "released\n", "")


@pytest.mark.parametrize("case", sorted(CASES))
def test_a_deep_tree(case):
    expected, code = CASES[case]
    result = run_python(sys.executable, CHAIN + textwrap.dedent(code))
    assert result.returncode == 0, result.stderr[-2000:]
    assert result.stdout.split() == [expected]
