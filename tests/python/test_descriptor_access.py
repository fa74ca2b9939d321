"""Turning a raw descriptor address back into the main object behind it."""
import re

import pytest

import zumra
from zumra import ZumraBBox, ZumraDetection, ZumraROI, ZumraTileROI

import broken_objects

ACCESS_FUNCTIONS = [zumra.access_ZumraMainObject_from_desc, zumra.access_ZumraROI_from_desc]


def descriptor(obj):
    """The native address that the object's text form shows."""
    return int(re.fullmatch(r"<zumra\.\w+\((\d+)\)>", repr(obj)).group(1))


class FrameRegion(ZumraROI):
    pass


class Container(zumra.ZumraMainObject):
    pass


@pytest.mark.parametrize(
    "function, doc",
    [
        (zumra.access_ZumraMainObject_from_desc,
         "access_ZumraMainObject_from_desc(arg0: int) -> zumra.ZumraMainObject\n\n"
         "Access ZumraMainObject from low-level py descriptor\n"),
        (zumra.access_ZumraROI_from_desc,
         "access_ZumraROI_from_desc(arg0: int) -> zumra.ZumraROI\n\nAccess ZumraROI from low-level py descriptor\n"),
    ],
)
def test_doc_is_rendered_signature_then_docstring(function, doc):
    assert function.__doc__ == doc


@pytest.mark.parametrize(
    "make",
    [
        lambda: ZumraROI(ZumraBBox(0, 0, 1, 1)),
        lambda: ZumraTileROI(ZumraBBox(0, 0, 1, 1), 2, 0.1, 0.1, 1, zumra.MULTI_SCALE),
        lambda: ZumraDetection(ZumraBBox(0, 0, 1, 1), "car", 0.5),
        lambda: FrameRegion(ZumraBBox(0, 0, 1, 1)),
    ],
    ids=["roi", "tile", "detection", "python-subclass"],
)
@pytest.mark.parametrize("access", ACCESS_FUNCTIONS, ids=lambda f: f.__name__)
def test_descriptor_of_a_live_region_gives_the_very_same_python_object(make, access):
    region = make()
    assert access(descriptor(region)) is region
    assert access(descriptor(region)) is access(descriptor(region))


@pytest.mark.parametrize(
    "make, cls",
    [
        (lambda roi: zumra.add_detection(roi, ZumraBBox(0, 0, 1, 1), "car", 0.5), ZumraDetection),
        (lambda roi: roi.add_object(ZumraTileROI(ZumraBBox(0, 0, 1, 1), 0, 0.0, 0.0, 0, zumra.SINGLE_SCALE)),
         ZumraTileROI),
    ],
    ids=["detection", "tile"],
)
@pytest.mark.parametrize("access", ACCESS_FUNCTIONS, ids=lambda f: f.__name__)
def test_object_without_python_object_comes_back_as_its_most_derived_class(make, cls, access):
    frame = ZumraROI(ZumraBBox(0, 0, 1, 1))
    make(frame)
    address = descriptor(frame.get_objects()[0])  # its Python object dies right after
    found = access(address)
    assert type(found) is cls
    assert descriptor(found) == address
    # the result shares ownership: it outlives the parent's hold on the object
    frame.remove_object(0)
    assert found.get_bbox().width() == 1.0


def test_main_object_that_is_no_region():
    container = Container()
    address = descriptor(container)
    assert zumra.access_ZumraMainObject_from_desc(address) is container
    assert zumra.access_ZumraROI_from_desc(address) is None


@pytest.mark.parametrize(
    "address", [broken_objects.never_shared_roi_address, broken_objects.expired_roi_address],
    ids=["never-shared", "expired"],
)
@pytest.mark.parametrize("access", ACCESS_FUNCTIONS, ids=lambda f: f.__name__)
def test_main_object_without_a_live_owner_raises_runtime_error(address, access):
    with pytest.raises(RuntimeError, match="^bad_weak_ptr$"):
        access(address())


@pytest.mark.parametrize("access", ACCESS_FUNCTIONS, ids=lambda f: f.__name__)
def test_null_descriptor_is_refused_before_use(access):
    with pytest.raises(ValueError, match="^Descriptor 0 is not the address of a ZumraMainObject$"):
        access(0)


@pytest.mark.parametrize(
    "call",
    [lambda f: f(-1), lambda f: f(2 ** 64), lambda f: f(1.0), lambda f: f("1"), lambda f: f(None), lambda f: f(),
     lambda f: f(arg0=1)],
    ids=["negative", "too-wide", "float", "str", "none", "missing", "keyword"],
)
@pytest.mark.parametrize("access", ACCESS_FUNCTIONS, ids=lambda f: f.__name__)
def test_argument_that_is_no_unsigned_64_bit_position_raises_type_error(call, access):
    with pytest.raises(TypeError):
        call(access)
