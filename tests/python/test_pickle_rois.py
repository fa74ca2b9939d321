"""Pickle and copy of landmarks, depth masks, ROIs and detections: the states, the ROI restore
that copies the recognised sub-objects, its box composition and its failures."""
import copy
import math
import pickle
import struct
import sys

import numpy as np
import pytest

import zumra
from pickle_probe import SubObjectChurn, shares_mutex
from pickle_samples import DUPLICATORS, SAMPLES, describe, f32, sample_detection
from trampoline_probe import native_address, native_class_name

Box = zumra.ZumraBBox
UNIT = Box(0.0, 0.0, 1.0, 1.0)
CONFIDENCE = "^Number should be between 0.0 to 1.0.$"
TILE_REFUSED = r"^ZumraROI.__setstate__ cannot restore a [\w.]+: only ZumraROI and its Python subclasses are"


def blank(cls):
    return cls.__new__(cls)


def restore(cls, state):
    obj = blank(cls)
    assert obj.__setstate__(state) is None
    return obj


def children(obj):
    return obj.get_objects() if isinstance(obj, zumra.ZumraMainObject) else []


def tree(obj):
    """The object and every object below it, depth first."""
    return [obj] + [below for child in children(obj) for below in tree(child)]


def composed(inner, outer):
    """inner's box seen in the frame of outer's, in single precision as the model composes it."""
    return (
        "ZumraBBox",
        f32(outer.xmin() + f32(outer.width() * inner.xmin())),
        f32(outer.ymin() + f32(outer.height() * inner.ymin())),
        f32(outer.width() * inner.width()),
        f32(outer.height() * inner.height()),
    )


def tensor(name="out"):
    return zumra.ZumraTensor(np.arange(4, dtype=np.uint8), name, 1, 1, 4, 0.0, 1.0, 0)


@pytest.mark.parametrize("duplicate", DUPLICATORS, ids=lambda d: d.__name__)
@pytest.mark.parametrize("name", ["ZumraLandmarks", "ZumraDepthMask", "ZumraROI", "ZumraDetection"])
def test_duplicates_are_new_plain_objects_with_equal_values(name, duplicate):
    original = SAMPLES[name]()
    restored = duplicate(original)
    assert type(restored) is type(original)
    assert describe(restored) == describe(original)
    restored_tree, original_tree = tree(restored), tree(original)
    assert [native_class_name(obj) for obj in restored_tree] == [type(obj).__name__ for obj in original_tree]
    # A shallow copy shares what lies below the copied sub-objects; the other ways renew it all.
    renewed = [restored] + children(restored) if duplicate is copy.copy else restored_tree
    assert not {native_address(obj) for obj in renewed} & {native_address(obj) for obj in original_tree}


def test_roi_state_holds_scaling_box_box_and_empty_lists():
    roi = zumra.ZumraROI(Box(0.1, 0.2, 0.3, 0.4))
    roi.set_stream_id("camera-1")
    state = roi.__getstate__()
    assert type(state) is tuple and [type(item) for item in state] == [Box, Box, list, list]
    assert [describe(item) for item in state[:2]] == [describe(UNIT), describe(Box(0.1, 0.2, 0.3, 0.4))]
    assert state[2:] == ([], [])
    restored = pickle.loads(pickle.dumps(roi))
    assert describe(restored) == ("ZumraROI", describe(roi.get_bbox()), describe(UNIT), "", [], False)


def test_detection_state_ends_with_its_own_roi_state_holding_the_very_sub_objects():
    detection = sample_detection()
    detection.set_stream_id("camera-2")
    state = detection.__getstate__()
    assert [type(item) for item in state] == [Box, int, str, float, tuple]
    assert describe(state[0]) == describe(detection.get_bbox()) and state[1:4] == (3, "car", 0.75)
    scaling, box, objects, tensors = state[4]
    assert describe(scaling) == describe(UNIT) and describe(box) == describe(detection.get_bbox())
    assert type(objects) is list and all(a is b for a, b in zip(objects, detection.get_objects()))
    assert len(objects) == 4 and tensors == []
    assert pickle.loads(pickle.dumps(detection)).get_stream_id() == ""


def test_landmarks_and_depth_mask_states():
    landmarks = zumra.ZumraLandmarks("face", [zumra.ZumraPoint(0.1, 0.2, 0.9)], 0.5, [(0, 1)])
    kind, points, threshold, pairs = landmarks.__getstate__()
    assert (kind, threshold, pairs) == ("face", 0.5, [(0, 1)])
    assert [describe(p) for p in points] == [("ZumraPoint", f32(0.1), f32(0.2), f32(0.9))]
    mask = zumra.ZumraDepthMask([1.0, 2.0, 3.0, 4.0, 5.0, 6.0], 3, 2, 0.5)
    assert mask.__getstate__() == ([1.0, 2.0, 3.0, 4.0, 5.0, 6.0], 3, 2, 0.5)
    restored = restore(zumra.ZumraDepthMask, mask.__getstate__())
    assert (restored.get_width(), restored.get_height(), restored.get_data()) == (3, 2, [1.0, 2.0, 3.0, 4.0, 5.0, 6.0])


@pytest.mark.parametrize("pair", [(0, 1), [0, 1]], ids=["tuple", "list"])
def test_landmarks_restore_from_points_and_pairs(pair):
    restored = restore(zumra.ZumraLandmarks, ("hand", [zumra.ZumraPoint(0.1, 0.2, 0.9)], 0.5, [pair]))
    assert describe(restored) == (
        "ZumraLandmarks", "hand", [("ZumraPoint", f32(0.1), f32(0.2), f32(0.9))], 0.5, [(0, 1)])


def test_roi_state_lists_tensors_which_cannot_be_pickled_and_are_not_restored():
    roi = zumra.ZumraROI(UNIT)
    roi.add_tensor(tensor())
    state = roi.__getstate__()
    assert state[3] == roi.get_tensors() and len(state[3]) == 1
    with pytest.raises(TypeError):
        pickle.dumps(roi)
    assert not restore(zumra.ZumraROI, state).has_tensors()


UNPICKLABLE_BELOW = {
    "tensor": lambda holder: holder.add_tensor(tensor()),
    "matrix": lambda holder: holder.add_object(zumra.ZumraMatrix([1.0, 2.0], 1, 2, 1)),
    "class_mask": lambda holder: holder.add_object(zumra.ZumraClassMask([1, 2], 2, 1, 0.0)),
    "conf_class_mask": lambda holder: holder.add_object(zumra.ZumraConfClassMask([0.5, 0.5], 2, 1, 0.0, 3)),
}


@pytest.mark.parametrize("nested", [False, True], ids=["in-the-roi", "in-a-detection-below"])
@pytest.mark.parametrize("add", UNPICKLABLE_BELOW.values(), ids=UNPICKLABLE_BELOW.keys())
@pytest.mark.parametrize("duplicate", [pickle.dumps, copy.deepcopy], ids=["pickle", "deepcopy"])
def test_a_tensor_matrix_or_class_mask_below_a_roi_makes_pickling_and_deep_copying_raise(duplicate, add, nested):
    roi = zumra.ZumraROI(UNIT)
    holder = zumra.ZumraDetection(UNIT, 1, "car", 0.5) if nested else roi
    add(holder)
    if nested:
        roi.add_object(holder)
    with pytest.raises(TypeError, match="^cannot pickle 'zumra.Zumra"):
        duplicate(roi)


@pytest.mark.parametrize("duplicate", [lambda roi: pickle.loads(pickle.dumps(roi)), copy.deepcopy],
                         ids=["pickle", "deepcopy"])
def test_a_live_python_subclass_below_a_roi_makes_the_load_raise(duplicate):
    roi = zumra.ZumraROI(UNIT)
    child = DetectionSubclass(UNIT, "sub", 0.5)  # keeps its Python object, and so its class
    roi.add_object(child)
    with pytest.raises(TypeError, match="not an alias instance"):
        duplicate(roi)


@pytest.mark.parametrize(
    "add, scaling",
    [
        (lambda roi, d: roi.add_object(d), ("ZumraBBox", 0.5, 0.5, 0.5, 0.5)),
        (lambda roi, d: zumra.add_detections(roi, [d]), ("ZumraBBox", 0.75, 0.75, 0.25, 0.25)),
    ],
    ids=["add_object", "add_detections"],
)
def test_a_pickle_cycle_composes_the_parent_box_onto_detections_once_more(add, scaling):
    roi = zumra.ZumraROI(Box(0.5, 0.5, 0.5, 0.5))
    add(roi, zumra.ZumraDetection(UNIT, 1, "x", 0.5))
    restored = pickle.loads(pickle.dumps(roi))
    assert describe(restored.get_objects()[0].get_scaling_bbox()) == scaling


def test_each_level_composes_its_own_box_into_its_detections():
    outer = zumra.ZumraDetection(Box(0.5, 0.25, 0.5, 0.5), 1, "car", 0.5)
    inner = zumra.ZumraDetection(Box(0.1, 0.1, 0.2, 0.2), 2, "wheel", 0.5)
    inner.set_scaling_bbox(Box(0.2, 0.4, 0.5, 0.25))
    outer.add_object(inner)
    roi = zumra.ZumraROI(Box(0.25, 0.5, 0.5, 0.5))
    roi.add_object(outer)
    (outer_copy,) = pickle.loads(pickle.dumps(roi)).get_objects()
    (inner_copy,) = outer_copy.get_objects()
    assert describe(outer_copy.get_scaling_bbox()) == composed(outer.get_scaling_bbox(), roi.get_bbox())
    assert describe(inner_copy.get_scaling_bbox()) == composed(inner.get_scaling_bbox(), outer.get_bbox())
    assert describe(inner_copy)[3:] == describe(inner)[3:]  # everything below the scaling box


def test_a_pickle_cycle_keeps_the_recognised_kinds_in_order_and_drops_the_rest():
    roi = zumra.ZumraROI(UNIT)
    kept = [
        zumra.ZumraUniqueID(4, zumra.GLOBAL_ID),
        zumra.ZumraDetection(Box(0.1, 0.1, 0.2, 0.2), 5, "dog", 0.25),
        zumra.ZumraDepthMask([2.0], 1, 1, 1.0),
        zumra.ZumraClassification("kind", 6, "pet", 0.5),
        zumra.ZumraLandmarks("paw", 0.5),
    ]
    dropped = [zumra.ZumraUserMeta(1, "u", 1.0), zumra.ZumraROI(Box(0.2, 0.2, 0.2, 0.2))]
    for child in (dropped[0], kept[0], kept[1], dropped[1], kept[2], kept[3], kept[4]):
        roi.add_object(child)
    restored = pickle.loads(pickle.dumps(roi)).get_objects()
    expected = [describe(child) for child in kept]
    expected[0] = ("ZumraUniqueID", 4, zumra.TRACKING_ID)  # its own state holds no mode
    assert [describe(child) for child in restored] == expected


class DetectionSubclass(zumra.ZumraDetection):
    pass


def test_a_shallow_copy_skips_unrecognised_kinds_and_shares_what_lies_below():
    detection = sample_detection()
    roi = zumra.ZumraROI(UNIT)
    others = [
        zumra.ZumraMatrix([1.0, 2.0], 1, 2, 1),
        zumra.ZumraClassMask([1, 2], 2, 1, 0.0),
        zumra.ZumraConfClassMask([0.5, 0.5], 2, 1, 0.0, 3),
        zumra.ZumraTileROI(UNIT, 0, 0.0, 0.0, 0, zumra.SINGLE_SCALE),
        zumra.ZumraObject(),
        DetectionSubclass(UNIT, "sub", 0.5),
    ]
    landmarks = zumra.ZumraLandmarks("face", 0.5)
    for child in [detection, others[0], landmarks] + others[1:]:
        roi.add_object(child)
    detection_copy, landmarks_copy = copy.copy(roi).get_objects()
    assert describe(detection_copy) == describe(detection) and describe(landmarks_copy) == describe(landmarks)
    assert detection_copy is not detection and landmarks_copy is not landmarks
    assert all(a is b for a, b in zip(detection_copy.get_objects(), detection.get_objects()))
    # A detection copy shares its source's mutex, landmarks get their own.
    assert shares_mutex(detection_copy, detection) and not shares_mutex(landmarks_copy, landmarks)


def test_a_sub_object_of_two_parents_comes_back_once_per_parent():
    shared = zumra.ZumraClassification("t", 1, "l", 0.5)
    roi = zumra.ZumraROI(UNIT)
    for _ in range(2):
        roi.add_object(shared)
    first, second = pickle.loads(pickle.dumps(roi)).get_objects()
    assert first is not second and native_address(first) != native_address(second)
    assert describe(first) == describe(second) == describe(shared)


def test_a_tile_pickles_as_a_roi_state_but_does_not_unpickle():
    tile = zumra.ZumraTileROI(Box(0.0, 0.0, 0.5, 0.5), 3, 0.1, 0.1, 1, zumra.MULTI_SCALE)
    tile.add_object(zumra.ZumraClassification("t", 1, "l", 0.5))
    state = tile.__getstate__()
    assert len(state) == 4 and len(state[2]) == 1
    data = pickle.dumps(tile)
    with pytest.raises(RuntimeError, match=TILE_REFUSED):
        pickle.loads(data)
    roi = zumra.ZumraROI(UNIT)
    roi.add_object(tile)
    with pytest.raises(RuntimeError, match=TILE_REFUSED):
        pickle.loads(pickle.dumps(roi))


class TileSubclass(zumra.ZumraTileROI):
    pass


@pytest.mark.parametrize(
    "instance",
    [
        lambda: blank(zumra.ZumraTileROI),
        lambda: zumra.ZumraTileROI(UNIT, 0, 0.0, 0.0, 0, zumra.SINGLE_SCALE),
        lambda: blank(TileSubclass),
        lambda: blank(zumra.ZumraDetection),
        lambda: sample_detection(),
    ],
    ids=["blank tile", "live tile", "tile subclass", "blank detection", "live detection"],
)
def test_the_roi_restore_refuses_derived_registered_classes_before_reading_the_state(instance):
    obj = instance()
    with pytest.raises(RuntimeError, match=TILE_REFUSED):
        zumra.ZumraROI.__setstate__(obj, "not even a tuple")


class ROISubclass(zumra.ZumraROI):
    pass


class LandmarksSubclass(zumra.ZumraLandmarks):
    pass


class DepthMaskSubclass(zumra.ZumraDepthMask):
    pass


@pytest.mark.parametrize(
    "obj",
    [
        lambda: ROISubclass(UNIT),
        lambda: DetectionSubclass(UNIT, 1, "x", 0.5),
        lambda: LandmarksSubclass("face", 0.5),
        lambda: DepthMaskSubclass([1.0], 1, 1, 0.0),
    ],
    ids=["roi", "detection", "landmarks", "depth mask"],
)
def test_python_subclasses_pickle_but_refuse_the_plain_restored_object(obj):
    data = pickle.dumps(obj())
    with pytest.raises(TypeError, match="not an alias instance"):
        pickle.loads(data)


@pytest.mark.parametrize("name", ["ZumraLandmarks", "ZumraDepthMask", "ZumraROI", "ZumraDetection"])
def test_setstate_on_a_live_object_changes_nothing(name):
    obj = SAMPLES[name]()
    before, address = describe(obj), native_address(obj)
    for state in (obj.__getstate__(), (), (None,) * 5, 42):
        assert type(obj).__setstate__(obj, state) is None
    assert describe(obj) == before and native_address(obj) == address


def test_a_roi_restored_by_hand_takes_only_objects_it_recognises():
    restored = restore(zumra.ZumraROI, (UNIT, UNIT, [1, "zumra.ZumraDetection", None, UNIT], []))
    assert restored.get_objects() == []


class BreaksHalfWay:
    """Iterable once, then raises: an item 2 whose iteration fails half way."""

    def __init__(self, items):
        self.items = items

    def __iter__(self):
        yield from self.items
        raise KeyError("iteration broke")


NotADetection = type("NotADetection", (), {"__module__": "fake_zumra.ZumraDetection"})
ImpostorDetection = type("ImpostorDetection", (zumra.ZumraDetection,), {"__module__": "my_zumra.ZumraDetection_x"})
cast = "^Unable to cast %s, of type <class '%s'>, to C\\+\\+ type"
sub_object = "a sub-object of the state"


@pytest.mark.parametrize(
    "cls, state, error, message",
    [
        (zumra.ZumraROI, (UNIT,) * 3, RuntimeError, "^Invalid state!$"),
        (zumra.ZumraROI, (UNIT, UNIT, [], [], []), RuntimeError, "^Invalid state!$"),
        (zumra.ZumraDetection, (UNIT, 1, "l", 0.5), RuntimeError, "^Invalid state!$"),
        (zumra.ZumraDetection, (UNIT, 1, "l", 0.5, (), ()), RuntimeError, "^Invalid state!$"),
        (zumra.ZumraLandmarks, ("t", [], 0.5), RuntimeError, "^Invalid state!$"),
        (zumra.ZumraLandmarks, ("t", [], 0.5, [], 1), RuntimeError, "^Invalid state!$"),
        (zumra.ZumraDepthMask, ([], 0, 0), RuntimeError, "^Invalid state!$"),
        (zumra.ZumraDepthMask, ([], 0, 0, 0.0, 0), RuntimeError, "^Invalid state!$"),
        (zumra.ZumraROI, (UNIT, (0, 0, 1, 1), [], []), RuntimeError, cast % ("item 1 of the state", "tuple")),
        (zumra.ZumraROI, (None, UNIT, [], []), RuntimeError, cast % ("item 0 of the state", "NoneType")),
        (zumra.ZumraROI, (blank(Box), UNIT, [], []), RuntimeError, cast % ("item 0 of the state", "zumra.ZumraBBox")),
        (zumra.ZumraROI, (UNIT, UNIT, 5, []), TypeError, "not iterable"),
        (zumra.ZumraROI, (UNIT, UNIT, BreaksHalfWay([sample_detection()]), []), KeyError, "iteration broke"),
        (zumra.ZumraROI, (UNIT, UNIT, [NotADetection()], []), RuntimeError, cast % (sub_object, "fake_zumra.ZumraDetection.NotADetection")),
        (zumra.ZumraROI, (UNIT, UNIT, [blank(zumra.ZumraLandmarks)], []), RuntimeError,
         cast % (sub_object, "zumra.ZumraLandmarks")),
        (zumra.ZumraDetection, (UNIT, 1, "l", 1.5, (UNIT, UNIT, [], [])), ValueError, CONFIDENCE),
        (zumra.ZumraDetection, (UNIT, 2**31, "l", 0.5, (UNIT, UNIT, [], [])), RuntimeError,
         cast % ("item 1 of the state", "int")),
        (zumra.ZumraDetection, (UNIT, 1, 2, 0.5, (UNIT, UNIT, [], [])), RuntimeError, cast % ("item 2 of the state", "int")),
        (zumra.ZumraDetection, (UNIT, 1, "l", "x", (UNIT, UNIT, [], [])), RuntimeError, cast % ("item 3 of the state", "str")),
        (zumra.ZumraDetection, (UNIT, 1, "l", 0.5, 5), TypeError, "not iterable"),
        (zumra.ZumraDetection, (UNIT, 1, "l", 0.5, [UNIT, UNIT]), IndexError, "out of range"),
        (zumra.ZumraDetection, (UNIT, 1, "l", 0.5, ["box", UNIT, []]), RuntimeError, cast % ("item 0 of the state", "str")),
        (zumra.ZumraLandmarks, ("t", "points", 0.5, []), RuntimeError, cast % ("item 1 of the state", "str")),
        (zumra.ZumraLandmarks, ("t", [None], 0.5, []), RuntimeError, cast % ("item 1 of the state", "list")),
        (zumra.ZumraLandmarks, ("t", [blank(zumra.ZumraPoint)], 0.5, []), RuntimeError, cast % ("item 1 of the state", "list")),
        (zumra.ZumraLandmarks, ("t", [], 0.5, [(0, 1, 2)]), RuntimeError, cast % ("item 3 of the state", "list")),
        (zumra.ZumraLandmarks, (b"\xff", [], "0.5", []), RuntimeError, cast % ("item 2 of the state", "str")),
        (zumra.ZumraDepthMask, ("12", 1, 2, 0.0), RuntimeError, cast % ("item 0 of the state", "str")),
        (zumra.ZumraDepthMask, ([1.0, "x"], 1, 2, 0.0), RuntimeError, cast % ("item 0 of the state", "list")),
        (zumra.ZumraDepthMask, ([1.0, 2.0], 1.0, 2, 0.0), RuntimeError, cast % ("item 1 of the state", "float")),
        (zumra.ZumraDepthMask, ([1.0, 2.0], 1, 2, None), RuntimeError, cast % ("item 3 of the state", "NoneType")),
    ],
)
def test_a_bad_state_raises_and_leaves_the_instance_empty(cls, state, error, message):
    obj = blank(cls)
    with pytest.raises(error, match=message):
        obj.__setstate__(state)
    # Nothing was installed: the instance still takes a state.
    good = SAMPLES[cls.__name__]()
    obj.__setstate__(good.__getstate__())
    assert describe(obj) == describe(copy.copy(good))


def test_a_blank_sub_object_is_refused_even_in_a_pickle_that_refers_to_itself():
    # A crafted pickle can hand a ROI state its own, not yet restored, instance.
    roi = blank(zumra.ZumraROI)
    with pytest.raises(RuntimeError, match=cast % (sub_object, "zumra.ZumraDetection")):
        roi.__setstate__((UNIT, UNIT, [blank(zumra.ZumraDetection)], []))
    detection = blank(zumra.ZumraDetection)
    with pytest.raises(RuntimeError, match=cast % (sub_object, "zumra.ZumraDetection")):
        detection.__setstate__((UNIT, 1, "l", 0.5, (UNIT, UNIT, [detection], [])))


@pytest.mark.parametrize(
    "roi_state, objects",
    [
        ([UNIT, "anything", []], 0),
        (iter([UNIT, None, [zumra.ZumraUniqueID(1)]]), 1),
        ((UNIT, None, (zumra.ZumraUniqueID(1), zumra.ZumraUniqueID(2)), None, "ignored"), 2),
    ],
    ids=["list", "iterator", "long tuple"],
)
def test_a_detection_reads_only_items_0_and_2_of_its_roi_state(roi_state, objects):
    restored = restore(zumra.ZumraDetection, (UNIT, 1, "l", 0.5, roi_state))
    assert len(restored.get_objects()) == objects


def test_a_detection_with_a_nan_confidence_is_restored():
    restored = restore(zumra.ZumraDetection, (UNIT, 1, "l", float("nan"), (UNIT, UNIT, [], [])))
    assert math.isnan(restored.get_confidence())


def test_a_copy_of_a_python_subclass_sub_object_is_a_plain_detection():
    roi = zumra.ZumraROI(UNIT)
    roi.add_object(ImpostorDetection(UNIT, 1, "x", 0.5))
    (restored,) = copy.copy(roi).get_objects()
    assert type(restored) is zumra.ZumraDetection and native_class_name(restored) == "ZumraDetection"


def test_a_native_thread_changing_a_sub_object_does_not_disturb_copies():
    detection = zumra.ZumraDetection(UNIT, 1, "busy", 0.5)
    roi = zumra.ZumraROI(UNIT)
    roi.add_object(detection)
    churn = SubObjectChurn(detection, rounds=20000, batch=9)
    counts = set()
    while churn.running():
        (detection_copy,) = copy.copy(roi).get_objects()
        counts.add(len(detection_copy.get_objects()))
    churn.join()
    assert counts <= set(range(10))


def deep_detection_pickle(depth):
    """A protocol-2 pickle of `depth` detections, each the only sub-object of the next. The
    pickler itself cannot write one this deep, but the unpickler reads it without recursing."""
    def text(s):
        return b"X" + struct.pack("<I", len(s)) + s.encode()

    def number(f):
        return b"G" + struct.pack(">d", f)

    parts = [b"\x80\x02", b"czumra\nZumraDetection\nq\x00", b"czumra\nZumraBBox\nq\x01",
             b"h\x01(" + number(0.0) + number(0.0) + number(1.0) + number(1.0) + b"tRq\x02"]
    for level in range(depth):
        previous = b"h\x03a" if level else b""  # the detection of the level below, from memo 3
        parts.append(b"h\x00)\x81(h\x02K\x03" + text("car") + number(0.5) + b"(h\x02h\x02]" + previous + b"]ttbq\x030")
    parts.append(b"h\x03.")
    return b"".join(parts)


def test_restored_regions_nest_up_to_a_thousand_levels():
    detection = pickle.loads(deep_detection_pickle(1000))
    levels = 1
    while detection.get_objects():
        (detection,) = detection.get_objects()
        levels += 1
    assert levels == 1000


@pytest.mark.parametrize("depth", [1001, 300000])
def test_deeper_restored_nesting_is_refused_as_crafted(depth):
    # The pickler cannot write such nesting; only crafted data holds it.
    with pytest.raises(RecursionError, match="^The state nests regions deeper than 1000 levels$"):
        pickle.loads(deep_detection_pickle(depth))


def test_pickling_a_tree_too_deep_for_the_pickler_raises():
    top = zumra.ZumraDetection(UNIT, 1, "x", 0.5)
    for _ in range(sys.getrecursionlimit()):
        parent = zumra.ZumraDetection(UNIT, 1, "x", 0.5)
        parent.add_object(top)
        top = parent
    with pytest.raises(RecursionError):
        pickle.dumps(top)
