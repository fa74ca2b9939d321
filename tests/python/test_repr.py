"""Text forms: the registered class and the address of the native object, nothing else."""
import gc
import re
import weakref

import numpy as np
import pytest

import trampoline_probe
import zumra
from zumra import ZumraBBox, ZumraDetection, ZumraROI


def box():
    return ZumraBBox(0.1, 0.2, 0.5, 0.4)


ARGUMENTS = {
    "ZumraPoint": (1, 2, 0.5),
    "ZumraBBox": (0.1, 0.2, 0.5, 0.4),
    "ZumraObject": (),
    "ZumraMainObject": (),
    "ZumraROI": (box(),),
    "ZumraTileROI": (box(), 0, 0, 0, 0, zumra.SINGLE_SCALE),
    "ZumraDetection": (box(), "cat", 0.5),
    "ZumraClassification": ("age", "old", 0.5),
    "ZumraLandmarks": ("face", 0.5),
    "ZumraMask": (1, 1, 0.5),
    "ZumraDepthMask": ([0.5], 1, 1, 0.5),
    "ZumraClassMask": ([1], 1, 1, 0.5),
    "ZumraConfClassMask": ([0.5], 1, 1, 0.5, 2),
    "ZumraMatrix": ([0.5], 1, 1, 1),
    "ZumraUniqueID": (7,),
    "ZumraUserMeta": (),
    "ZumraTensor": (np.zeros(4, np.uint8), "out", 1, 2, 2, 0.0, 1.0, 0),
}
WITHOUT_SUBCLASS_TRAMPOLINE = ("ZumraPoint", "ZumraBBox", "ZumraTensor")


def address_in(text, name):
    """The address in a text form, which must be exactly "<zumra." name "(" digits ")>"."""
    match = re.fullmatch(r"<zumra\.%s\(([1-9][0-9]*)\)>" % name, text)
    assert match, text
    return int(match.group(1))


@pytest.mark.parametrize("name", ARGUMENTS)
def test_the_text_names_the_class_and_the_native_address(name):
    obj = getattr(zumra, name)(*ARGUMENTS[name])
    text = repr(obj)
    assert address_in(text, name) == trampoline_probe.native_address(obj)
    assert str(obj) == text
    assert "__repr__" in vars(type(obj)) and "__str__" not in vars(type(obj))


@pytest.mark.parametrize("name", [n for n in ARGUMENTS if n not in WITHOUT_SUBCLASS_TRAMPOLINE])
def test_subclasses_print_their_registered_class(name):
    obj = type("Sub", (getattr(zumra, name),), {})(*ARGUMENTS[name])
    assert address_in(repr(obj), name) == trampoline_probe.native_address(obj)


def test_the_same_native_object_prints_the_same_text_through_two_python_objects():
    roi = ZumraROI(box())
    roi.add_object(ZumraDetection(box(), "cat", 0.5))
    first = roi.get_objects()[0]
    first_text, first_part = repr(first), weakref.ref(first)
    del first
    gc.collect()
    assert first_part() is None
    assert repr(roi.get_objects()[0]) == first_text == repr(roi.get_objects_typed(zumra.ZUMRA_DETECTION)[0])


def test_a_tile_reached_through_its_region_prints_as_a_tile():
    roi = ZumraROI(box())
    roi.add_object(zumra.ZumraTileROI(*ARGUMENTS["ZumraTileROI"]))
    address_in(repr(roi.get_objects()[0]), "ZumraTileROI")


def test_copies_read_from_an_object_print_numbers_of_their_own():
    roi = ZumraROI(box())
    first, second = roi.get_bbox(), roi.get_bbox()
    assert len({address_in(repr(b), "ZumraBBox") for b in (first, second)}) == 2
    landmarks = zumra.ZumraLandmarks("t", [zumra.ZumraPoint(1, 2, 0.5)], 0.5)
    points = landmarks.get_points() + landmarks.get_points()
    assert len({address_in(repr(p), "ZumraPoint") for p in points}) == 2
