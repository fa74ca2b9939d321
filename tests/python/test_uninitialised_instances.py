"""Instances without a native object (made by __new__ alone, or kept after a failed __init__):
every member and every argument position refuses them with a TypeError naming the class, while
__init__, __setstate__ and __repr__ still work on them."""
import json
import pathlib
import sys

import pytest

import zumra
import uninitialised_calls
from conftest import MODULE_DIR
from helpers import run_python

CASES = uninitialised_calls.all_cases()
METADATA_CLASSES = [cls for cls in uninitialised_calls.module_classes() if "__repr__" in vars(cls)]


@pytest.fixture(scope="module")
def outcomes():
    """Runs every case once, each in its own forked child of one fresh interpreter."""
    script = pathlib.Path(uninitialised_calls.__file__).read_text()
    result = run_python(sys.executable, script, path=(MODULE_DIR, pathlib.Path(__file__).parent))
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout)


def class_text(cls):
    return cls.__name__ if cls.__module__ != "zumra" else "zumra." + cls.__name__


def test_the_table_reaches_every_class():
    refused = {expected for _, expected in CASES.values()}
    assert set(uninitialised_calls.module_classes()) <= refused


@pytest.mark.parametrize("case", sorted(CASES))
def test_an_instance_without_native_object_is_refused_with_type_error(outcomes, case):
    expected_class = CASES[case][1]
    assert outcomes[case] == {
        "raised": "TypeError",
        "message": class_text(expected_class)
        + " object is not initialized: its __init__ or __setstate__ has not run, or failed",
    }


@pytest.mark.parametrize("cls", METADATA_CLASSES, ids=lambda cls: cls.__name__)
def test_repr_of_an_instance_without_native_object_shows_address_zero(cls):
    assert repr(cls.__new__(cls)) == "<zumra.%s(0)>" % cls.__name__


def test_init_still_gives_a_blank_or_a_failed_instance_its_object():
    point = zumra.ZumraPoint.__new__(zumra.ZumraPoint)
    point.__init__(0.25, 0.5, 0.75)
    assert (point.x(), point.y(), point.confidence()) == (0.25, 0.5, 0.75)

    kept = uninitialised_calls._kept_after_failed_init()
    zumra.ZumraDetection.__init__(kept, uninitialised_calls.UNIT, "car", 0.5)
    assert kept.get_label() == "car" and kept.get_confidence() == 0.5
    assert repr(kept).startswith("<zumra.ZumraDetection(") and repr(kept) != "<zumra.ZumraDetection(0)>"


def test_setstate_still_gives_a_blank_instance_its_object():
    roi = zumra.ZumraROI.__new__(zumra.ZumraROI)
    roi.__setstate__(zumra.ZumraROI(zumra.ZumraBBox(0.1, 0.2, 0.3, 0.4)).__getstate__())
    box = roi.get_bbox()
    assert [box.xmin(), box.ymin(), box.width(), box.height()] == pytest.approx([0.1, 0.2, 0.3, 0.4])


def test_a_buffer_view_of_an_instance_without_native_object_is_a_buffer_error():
    with pytest.raises(BufferError, match=r"^zumra\.ZumraMatrix object is not initialized"):
        memoryview(zumra.ZumraMatrix.__new__(zumra.ZumraMatrix))


def test_repr_refuses_an_object_of_another_class():
    with pytest.raises(TypeError, match=r"^zumra\.ZumraPoint\.__repr__ needs a zumra\.ZumraPoint, not int$"):
        zumra.ZumraPoint.__repr__(5)
