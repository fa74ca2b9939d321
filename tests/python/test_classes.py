"""The Python classes of the metadata model: constructors, accessors, argument rules and copies."""
import re

import numpy as np
import pytest

import zumra
from zumra import ZumraBBox, ZumraDetection, ZumraPoint, ZumraROI
from rendered_signatures import rendered_overloads


def f32(value):
    return float(np.float32(value))


def box():
    return ZumraBBox(0.1, 0.2, 0.5, 0.4)


def tile(mode=zumra.SINGLE_SCALE):
    return zumra.ZumraTileROI(box(), 3, 0.25, 0.5, 2, mode)


def tensor(data=(7, 1, 2, 3), name="out", shape=(1, 2, 2), qp_zp=2.0, qp_scale=0.5, type=0):
    dtype = np.uint16 if type == 2 else np.uint8
    return zumra.ZumraTensor(np.array(data, dtype=dtype), name, *shape, qp_zp, qp_scale, type)


def values_of(obj, getters):
    return {getter: getattr(obj, getter)() for getter in getters}


def assert_values(obj, expected):
    got = values_of(obj, expected)
    assert got == expected
    # an int where a float is due (or the reverse) is a conversion fault of its own
    assert {k: type(v) for k, v in got.items()} == {k: type(v) for k, v in expected.items()}


# --- construction -------------------------------------------------------------------------

CONSTRUCTIONS = {
    "point from ints": (lambda: ZumraPoint(1, 2, 1), {"x": 1.0, "y": 2.0, "confidence": 1.0}),
    "point by keywords": (lambda: ZumraPoint(confidence=0.25, y=-3.0, x=2.0), {"x": 2.0, "y": -3.0, "confidence": 0.25}),
    "box by keywords": (
        lambda: ZumraBBox(height=0.4, width=0.3, ymin=0.2, xmin=0.1),
        {"xmin": f32(0.1), "ymin": f32(0.2), "width": f32(0.3), "height": f32(0.4),
         "xmax": float(np.float32(0.1) + np.float32(0.3)), "ymax": float(np.float32(0.2) + np.float32(0.4))},
    ),
    "roi": (
        lambda: ZumraROI(bbox=box()),
        {"get_type": zumra.ZUMRA_ROI, "get_stream_id": "", "get_objects": [], "has_tensors": False,
         "get_tensors": []},
    ),
    "tile": (
        lambda: zumra.ZumraTileROI(box(), index=3, overlap_x_axis=0.25, overlap_y_axis=-1.5, layer=2,
                                   mode=zumra.MULTI_SCALE),
        {"get_type": zumra.ZUMRA_TILE, "index": 3, "overlap_x_axis": 0.25, "overlap_y_axis": -1.5, "layer": 2,
         "mode": 1, "get_stream_id": ""},
    ),
    "tile with the largest index and layer": (
        lambda: zumra.ZumraTileROI(box(), 2**32 - 1, 0, 0, 2**32 - 1, zumra.SINGLE_SCALE),
        {"index": 2**32 - 1, "layer": 2**32 - 1, "mode": 0},
    ),
    "detection without class id": (
        lambda: ZumraDetection(box(), "cat", 0.5),
        {"get_type": zumra.ZUMRA_DETECTION, "get_label": "cat", "get_confidence": 0.5, "get_class_id": -1,
         "get_stream_id": ""},
    ),
    "detection with class id": (lambda: ZumraDetection(box(), 4, "dog", 1), {"get_class_id": 4, "get_confidence": 1.0}),
    "detection with class id by keyword index": (
        lambda: ZumraDetection(bbox=box(), index=9, label="", confidence=0),
        {"get_class_id": 9, "get_label": "", "get_confidence": 0.0},
    ),
    "classification without class id": (
        lambda: zumra.ZumraClassification("age", "old", 0.75),
        {"get_type": zumra.ZUMRA_CLASSIFICATION, "get_classification_type": "age", "get_label": "old",
         "get_confidence": 0.75, "get_class_id": -1},
    ),
    "classification with class id by keyword": (
        lambda: zumra.ZumraClassification(type="", index=-5, label="x", confidence=1),
        {"get_classification_type": "", "get_class_id": -5, "get_confidence": 1.0},
    ),
    "landmarks from type and threshold": (
        lambda: zumra.ZumraLandmarks("face", 0.5),
        {"get_type": zumra.ZUMRA_LANDMARKS, "get_landmarks_type": "face", "get_threshold": 0.5, "get_points": [],
         "get_pairs": []},
    ),
    "landmarks with pairs given as lists": (
        lambda: zumra.ZumraLandmarks(type="pose", points=[], threshold=-1, pairs=[[7, -2], (0, 1)]),
        {"get_threshold": -1.0, "get_pairs": [(7, -2), (0, 1)]},
    ),
    "unique id alone": (
        lambda: zumra.ZumraUniqueID(7),
        {"get_type": zumra.ZUMRA_UNIQUE_ID, "get_id": 7, "get_mode": 0},
    ),
    "unique id with mode": (lambda: zumra.ZumraUniqueID(id=-1, mode=zumra.GLOBAL_ID), {"get_id": -1, "get_mode": 1}),
    "user meta without arguments": (
        lambda: zumra.ZumraUserMeta(),
        {"get_user_int": 0, "get_user_string": "", "get_user_float": 0.0},
    ),
    "user meta by keywords": (
        lambda: zumra.ZumraUserMeta(user_int=5, user_string="abc", user_float=2.5),
        {"get_user_int": 5, "get_user_string": "abc", "get_user_float": 2.5},
    ),
    "mask": (
        lambda: zumra.ZumraMask(mask_width=3, mask_height=2, transparency=0.5),
        {"get_width": 3, "get_height": 2, "get_transparency": 0.5},
    ),
    "depth mask from ints": (
        lambda: zumra.ZumraDepthMask([1, 2, 3, 4, 5, 6], 3, 2, 0.5),
        {"get_type": zumra.ZUMRA_DEPTH_MASK, "get_data": [1.0, 2.0, 3.0, 4.0, 5.0, 6.0], "get_width": 3,
         "get_height": 2},
    ),
    "class mask": (
        lambda: zumra.ZumraClassMask(data_vec=[0, 1, 255], mask_width=3, mask_height=1, transparency=0),
        {"get_type": zumra.ZUMRA_CLASS_MASK, "get_data": [0, 1, 255], "get_transparency": 0.0},
    ),
    "confidence class mask": (
        lambda: zumra.ZumraConfClassMask([0.5, 0.25], 2, 1, 0.5, class_id=3),
        {"get_type": zumra.ZUMRA_CONF_CLASS_MASK, "get_data": [0.5, 0.25], "get_width": 2},
    ),
    "matrix": (
        lambda: zumra.ZumraMatrix(data_ptr=[0.5] * 24, mat_height=2, mat_width=3, mat_features=4),
        {"width": 3, "height": 2, "features": 4, "size": 24, "shape": [2, 3, 4], "get_data": [0.5] * 24},
    ),
}


@pytest.mark.parametrize("make, expected", CONSTRUCTIONS.values(), ids=CONSTRUCTIONS.keys())
def test_constructors_store_their_arguments(make, expected):
    assert_values(make(), expected)


def test_regions_start_with_the_identity_scaling_box():
    for region in (ZumraROI(box()), tile(), ZumraDetection(box(), "a", 0.5)):
        scaling = region.get_scaling_bbox()
        assert [scaling.xmin(), scaling.ymin(), scaling.width(), scaling.height()] == [0, 0, 1, 1]


@pytest.mark.parametrize("make", [
    lambda: ZumraPoint(0, 0, 1.5),
    lambda: ZumraPoint(0, 0, -0.1),
    lambda: ZumraDetection(box(), "cat", 1.2),
    lambda: ZumraDetection(box(), 1, "cat", -1),
    lambda: zumra.ZumraClassification("age", "old", 1.2),
    lambda: zumra.ZumraClassification("age", 2, "old", float("inf")),
])
def test_confidences_outside_0_to_1_are_refused(make):
    with pytest.raises(ValueError, match=r"^Number should be between 0\.0 to 1\.0\.$"):
        make()


WRONG_ARGUMENTS = {
    "tile mode as int": lambda: zumra.ZumraTileROI(box(), 0, 0, 0, 0, 1),
    "unique id mode as int": lambda: zumra.ZumraUniqueID(7, 1),
    "detection class id by keyword class_id": lambda: ZumraDetection(box(), class_id=1, label="a", confidence=0.5),
    "classification class id by keyword class_id": lambda: zumra.ZumraClassification("t", class_id=1, label="a",
                                                                                    confidence=0.5),
    "integer argument given a float": lambda: ZumraDetection(box(), 1.0, "a", 0.5),
    "class mask value 256": lambda: zumra.ZumraClassMask([0, 256], 2, 1, 0),
    "class mask from bytes": lambda: zumra.ZumraClassMask(b"\x00\x01", 2, 1, 0),
    "depth mask from str": lambda: zumra.ZumraDepthMask("12", 2, 1, 0),
    "negative matrix dimension": lambda: zumra.ZumraMatrix([0.0], -1, 1, 1),
    "matrix dimension past 32 bits": lambda: zumra.ZumraMatrix([0.0], 2**32, 1, 1),
    "landmark pair of three": lambda: zumra.ZumraLandmarks("t", [], 0.5, [(1, 2, 3)]),
    "landmark points that are not points": lambda: zumra.ZumraLandmarks("t", [(1, 2, 0.5)], 0.5),
    "roi stream id not a str": lambda: ZumraROI(box()).set_stream_id(5),
    "tensor has no constructor without arguments": lambda: zumra.ZumraTensor(),
}


@pytest.mark.parametrize("call", WRONG_ARGUMENTS.values(), ids=WRONG_ARGUMENTS.keys())
def test_arguments_that_do_not_convert_match_no_overload(call):
    with pytest.raises(TypeError):
        call()


@pytest.mark.parametrize("cls, base", [
    (zumra.ZumraPoint, None), (zumra.ZumraBBox, None), (zumra.ZumraObject, None), (zumra.ZumraTensor, None),
    (zumra.ZumraMainObject, zumra.ZumraObject), (zumra.ZumraROI, zumra.ZumraMainObject),
    (zumra.ZumraTileROI, zumra.ZumraROI), (zumra.ZumraDetection, zumra.ZumraROI),
    (zumra.ZumraClassification, zumra.ZumraObject), (zumra.ZumraLandmarks, zumra.ZumraObject),
    (zumra.ZumraMask, zumra.ZumraObject), (zumra.ZumraDepthMask, zumra.ZumraMask),
    (zumra.ZumraClassMask, zumra.ZumraMask), (zumra.ZumraConfClassMask, zumra.ZumraMask),
    (zumra.ZumraMatrix, zumra.ZumraObject), (zumra.ZumraUniqueID, zumra.ZumraObject),
    (zumra.ZumraUserMeta, zumra.ZumraObject),
])
def test_python_bases_mirror_the_native_ones(cls, base):
    (direct_base,) = cls.__bases__
    if base is None:
        assert direct_base.__name__ == "pybind11_object"
    else:
        assert direct_base is base
    assert cls.__module__ == "zumra" and cls.__doc__ is None


def test_instances_take_no_new_attributes_but_subclass_instances_do():
    with pytest.raises(AttributeError):
        ZumraROI(box()).note = 1
    sub = type("Sub", (ZumraROI,), {})(box())
    sub.note = 1
    assert sub.note == 1


@pytest.mark.parametrize("make", [
    lambda: zumra.ZumraObject(), lambda: zumra.ZumraMainObject(), lambda: zumra.ZumraMask(1, 1, 0),
    lambda: zumra.ZumraMatrix([], 0, 0, 0), lambda: zumra.ZumraUserMeta(),
])
def test_classes_without_get_type_in_python(make):
    assert not hasattr(make(), "get_type")


def test_a_mask_has_no_data_getter():
    assert not hasattr(zumra.ZumraMask(1, 1, 0), "get_data")


# --- methods, names and docstrings --------------------------------------------------------

METHODS = [
    (ZumraPoint, "__init__", [(["x", "y", "confidence"], "")]),
    (ZumraPoint, "x", [([], "X")]), (ZumraPoint, "y", [([], "Y")]), (ZumraPoint, "confidence", [([], "Confidence")]),
    (ZumraBBox, "__init__", [(["xmin", "ymin", "width", "height"], "")]),
    (ZumraBBox, "xmin", [([], "Xmin")]), (ZumraBBox, "ymin", [([], "Ymin")]), (ZumraBBox, "width", [([], "Width")]),
    (ZumraBBox, "height", [([], "Height")]), (ZumraBBox, "xmax", [([], "Xmax")]), (ZumraBBox, "ymax", [([], "Ymax")]),
    (zumra.ZumraObject, "__init__", [([], "")]),
    (zumra.ZumraMainObject, "__init__", [([], "")]),
    (zumra.ZumraMainObject, "add_object", [(["obj"], "Add object")]),
    (zumra.ZumraMainObject, "add_tensor", [(["tensor"], "Add tensor")]),
    (zumra.ZumraMainObject, "remove_object", [(["obj"], "Remove object"), (["index"], "Remove object")]),
    (zumra.ZumraMainObject, "get_tensor", [(["name"], "Get tensor")]),
    (zumra.ZumraMainObject, "has_tensors", [([], "Has tensors")]),
    (zumra.ZumraMainObject, "get_tensors", [([], "Get tensors")]),
    (zumra.ZumraMainObject, "clear_tensors", [([], "Clear tensors")]),
    (zumra.ZumraMainObject, "get_objects", [([], "Get objects")]),
    (zumra.ZumraMainObject, "get_objects_typed", [(["type"], "Get objects typed")]),
    (ZumraROI, "__init__", [(["bbox"], "")]),
    (ZumraROI, "get_type", [([], "Get type")]),
    (ZumraROI, "get_bbox", [([], "Get BBOX")]), (ZumraROI, "set_bbox", [(["bbox"], "Set BBOX")]),
    (ZumraROI, "get_scaling_bbox", [([], "Get Scaling BBOX")]),
    (ZumraROI, "set_scaling_bbox", [(["bbox"], "Set Scaling BBOX")]),
    (ZumraROI, "get_stream_id", [([], "Get Stream ID")]),
    (ZumraROI, "set_stream_id", [(["stream_id"], "Set Stream ID")]),
    (zumra.ZumraTileROI, "__init__", [(["bbox", "index", "overlap_x_axis", "overlap_y_axis", "layer", "mode"], "")]),
    (zumra.ZumraTileROI, "get_type", [([], "Get type")]),
    (zumra.ZumraTileROI, "overlap_x_axis", [([], "Overlap X axis")]),
    (zumra.ZumraTileROI, "overlap_y_axis", [([], "Overlap Y axis")]),
    (zumra.ZumraTileROI, "index", [([], "Index")]), (zumra.ZumraTileROI, "layer", [([], "Layer")]),
    (zumra.ZumraTileROI, "mode", [([], "Mode")]),
    (ZumraDetection, "__init__", [(["bbox", "label", "confidence"], ""), (["bbox", "index", "label", "confidence"], "")]),
    (ZumraDetection, "__lt__", [(["arg0"], "")]), (ZumraDetection, "__gt__", [(["arg0"], "")]),
    (ZumraDetection, "get_type", [([], "Get type")]),
    (ZumraDetection, "get_confidence", [([], "Get confidence")]),
    (ZumraDetection, "get_label", [([], "Get label")]), (ZumraDetection, "get_class_id", [([], "Get class")]),
    (zumra.ZumraClassification, "__init__",
     [(["type", "label", "confidence"], ""), (["type", "index", "label", "confidence"], "")]),
    (zumra.ZumraClassification, "get_type", [([], "Get type")]),
    (zumra.ZumraClassification, "get_confidence", [([], "Get confidence")]),
    (zumra.ZumraClassification, "get_label", [([], "Get label")]),
    (zumra.ZumraClassification, "get_classification_type", [([], "Get classification type")]),
    (zumra.ZumraClassification, "get_class_id", [([], "Get class")]),
    (zumra.ZumraLandmarks, "__init__",
     [(["type", "threshold"], ""), (["type", "points", "threshold"], ""),
      (["type", "points", "threshold", "pairs"], "")]),
    (zumra.ZumraLandmarks, "get_type", [([], "Get type")]),
    (zumra.ZumraLandmarks, "add_point", [(["arg0"], "point")]),
    (zumra.ZumraLandmarks, "get_points", [([], "Get points")]),
    (zumra.ZumraLandmarks, "set_points", [(["arg0"], "Set points")]),
    (zumra.ZumraLandmarks, "get_threshold", [([], "Get threshold")]),
    (zumra.ZumraLandmarks, "get_landmarks_type", [([], "Get landmarks type")]),
    (zumra.ZumraLandmarks, "get_pairs", [([], "Get pairs")]),
    (zumra.ZumraMask, "__init__", [(["mask_width", "mask_height", "transparency"], "")]),
    (zumra.ZumraMask, "get_width", [([], "Get width")]), (zumra.ZumraMask, "get_height", [([], "Get height")]),
    (zumra.ZumraMask, "get_transparency", [([], "Get transparency")]),
    (zumra.ZumraDepthMask, "__init__", [(["data_vec", "mask_width", "mask_height", "transparency"], "")]),
    (zumra.ZumraDepthMask, "get_type", [([], "Get type")]), (zumra.ZumraDepthMask, "get_data", [([], "Get data")]),
    (zumra.ZumraClassMask, "__init__", [(["data_vec", "mask_width", "mask_height", "transparency"], "")]),
    (zumra.ZumraClassMask, "get_type", [([], "Get type")]), (zumra.ZumraClassMask, "get_data", [([], "Get data")]),
    (zumra.ZumraConfClassMask, "__init__",
     [(["data_vec", "mask_width", "mask_height", "transparency", "class_id"], "")]),
    (zumra.ZumraConfClassMask, "get_type", [([], "Get type")]),
    (zumra.ZumraConfClassMask, "get_data", [([], "Get data")]),
    (zumra.ZumraMatrix, "__init__", [(["data_ptr", "mat_height", "mat_width", "mat_features"], "")]),
    (zumra.ZumraMatrix, "width", [([], "Get width")]), (zumra.ZumraMatrix, "height", [([], "Get height")]),
    (zumra.ZumraMatrix, "features", [([], "Get number of features")]),
    (zumra.ZumraMatrix, "size", [([], "Get size")]), (zumra.ZumraMatrix, "shape", [([], "Get shape")]),
    (zumra.ZumraMatrix, "get_data", [([], "Get data")]),
    (zumra.ZumraUniqueID, "__init__", [(["id", "mode"], ""), (["id"], "")]),
    (zumra.ZumraUniqueID, "get_id", [([], "Get")]), (zumra.ZumraUniqueID, "get_type", [([], "Get type")]),
    (zumra.ZumraUniqueID, "get_mode", [([], "Mode")]),
    (zumra.ZumraUserMeta, "__init__", [([], ""), (["user_int", "user_string", "user_float"], "")]),
    (zumra.ZumraUserMeta, "get_user_int", [([], "Get ZumraUserMeta user_int")]),
    (zumra.ZumraUserMeta, "get_user_string", [([], "Get ZumraUserMeta user_string")]),
    (zumra.ZumraUserMeta, "get_user_float", [([], "Get ZumraUserMeta user_float")]),
    (zumra.ZumraUserMeta, "set_user_int", [(["user_int"], "Set ZumraUserMeta user_int")]),
    (zumra.ZumraUserMeta, "set_user_string", [(["user_string"], "Set ZumraUserMeta user_string")]),
    (zumra.ZumraUserMeta, "set_user_float", [(["user_float"], "Set ZumraUserMeta user_float")]),
    (zumra.ZumraTensor, "name", [([], "Name")]), (zumra.ZumraTensor, "data", [([], "Data")]),
    (zumra.ZumraTensor, "width", [([], "Width")]), (zumra.ZumraTensor, "height", [([], "Height")]),
    (zumra.ZumraTensor, "features", [([], "Features")]), (zumra.ZumraTensor, "size", [([], "Size")]),
    (zumra.ZumraTensor, "shape", [([], "Shape")]), (zumra.ZumraTensor, "nms_shape", [([], "Nms shape")]),
    (zumra.ZumraTensor, "quant_info", [([], "Quant info")]), (zumra.ZumraTensor, "format", [([], "Format type")]),
    (zumra.ZumraTensor, "fix_scale", [(["num"], "Fix scale")]),
    (zumra.ZumraTensor, "get", [(["row", "col", "channel"], "Get")]),
    (zumra.ZumraTensor, "get_full_percision", [(["row", "col", "channel", "is_uint16"], "Get full percision")]),
]


@pytest.mark.parametrize("cls, name, overloads", METHODS, ids=["%s.%s" % (c.__name__, n) for c, n, _ in METHODS])
def test_methods_have_their_argument_names_and_docstrings(cls, name, overloads):
    assert name in vars(cls), "%s is inherited or missing on %s" % (name, cls.__name__)
    assert rendered_overloads(vars(cls)[name]) == overloads


@pytest.mark.parametrize("cls, name", [
    (ZumraROI, "add_object"), (zumra.ZumraTileROI, "get_bbox"), (ZumraDetection, "add_object"),
    (zumra.ZumraDepthMask, "get_width"),
])
def test_subclasses_inherit_their_bases_bindings(cls, name):
    assert name not in vars(cls) and callable(getattr(cls, name))


# --- copies and in-place edits ------------------------------------------------------------

def test_get_bbox_returns_a_copy():
    roi = ZumraROI(box())
    before = roi.get_bbox()
    roi.set_bbox(ZumraBBox(0.5, 0.6, 0.1, 0.2))
    assert before.xmin() == f32(0.1) and roi.get_bbox().xmin() == f32(0.5)
    assert roi.get_bbox() is not roi.get_bbox()


def test_set_scaling_bbox_composes_with_the_current_one():
    roi = ZumraROI(box())
    for _ in range(2):
        roi.set_scaling_bbox(ZumraBBox(0.5, 0.5, 0.5, 0.5))
    scaling = roi.get_scaling_bbox()
    assert [scaling.xmin(), scaling.ymin(), scaling.width(), scaling.height()] == [0.75, 0.75, 0.25, 0.25]


def test_stream_id_round_trips():
    roi = ZumraROI(box())
    roi.set_stream_id("cam0")
    assert roi.get_stream_id() == "cam0"


def test_landmark_getters_return_copies():
    landmarks = zumra.ZumraLandmarks("t", [ZumraPoint(1, 2, 0.5)], 0.5, [(1, 2)])
    landmarks.get_points().append(ZumraPoint(0, 0, 0))
    landmarks.get_pairs().clear()
    assert len(landmarks.get_points()) == 1 and landmarks.get_pairs() == [(1, 2)]


@pytest.mark.parametrize("make", [
    lambda: zumra.ZumraDepthMask([1.0, 2.0], 2, 1, 0), lambda: zumra.ZumraClassMask([1, 2], 2, 1, 0),
    lambda: zumra.ZumraConfClassMask([1.0, 2.0], 2, 1, 0, 0), lambda: zumra.ZumraMatrix([1.0, 2.0], 1, 2, 1),
])
def test_get_data_returns_a_new_list_each_time(make):
    obj = make()
    data = obj.get_data()
    data[0] = 9
    assert obj.get_data() == [1, 2] and obj.get_data() is not obj.get_data()


def test_landmark_points_are_copied_in_and_replaced_whole():
    point = ZumraPoint(1, 2, 0.5)
    landmarks = zumra.ZumraLandmarks("t", 0.5)
    landmarks.add_point(point)
    landmarks.add_point(ZumraPoint(3, 4, 1))
    stored = landmarks.get_points()
    assert [(p.x(), p.y(), p.confidence()) for p in stored] == [(1, 2, 0.5), (3, 4, 1)]
    assert all(p is not point for p in stored)
    landmarks.set_points([ZumraPoint(5, 6, 0)])
    assert [(p.x(), p.y()) for p in landmarks.get_points()] == [(5, 6)]
    landmarks.set_points([])
    assert landmarks.get_points() == [] and landmarks.get_threshold() == 0.5


def test_add_point_takes_no_keyword():
    landmarks = zumra.ZumraLandmarks("t", 0.5)
    with pytest.raises(TypeError):
        landmarks.add_point(point=ZumraPoint(1, 2, 0.5))
    assert landmarks.get_points() == []


def test_user_meta_setters_replace_one_field_each():
    meta = zumra.ZumraUserMeta(5, "abc", 2.5)
    meta.set_user_string("")
    meta.set_user_int(-3)
    assert values_of(meta, ["get_user_int", "get_user_string", "get_user_float"]) == {
        "get_user_int": -3, "get_user_string": "", "get_user_float": 2.5}
    meta.set_user_float(0.25)
    meta.set_user_string("abc")
    assert meta.get_user_float() == 0.25 and meta.get_user_string() == "abc"


# --- sub-objects --------------------------------------------------------------------------

def test_add_object_appends_unchanged_and_gives_back_the_same_python_objects():
    roi = ZumraROI(box())
    roi.set_stream_id("cam0")
    detection = ZumraDetection(ZumraBBox(0.3, 0.3, 0.2, 0.2), "cat", 0.5)
    classification = zumra.ZumraClassification("age", "old", 0.5)
    roi.add_object(detection)
    roi.add_object(classification)
    roi.add_object(detection)
    assert [o is e for o, e in zip(roi.get_objects(), [detection, classification, detection])] == [True] * 3
    scaling = detection.get_scaling_bbox()
    assert [scaling.xmin(), scaling.ymin(), scaling.width(), scaling.height()] == [0, 0, 1, 1]
    assert detection.get_stream_id() == ""


def test_sub_objects_come_back_as_their_most_derived_class():
    roi = ZumraROI(box())
    for obj in (ZumraDetection(box(), "a", 0.5), tile(), zumra.ZumraUniqueID(1), zumra.ZumraMatrix([], 0, 0, 0)):
        roi.add_object(obj)
    del obj
    assert [type(o) for o in roi.get_objects()] == [ZumraDetection, zumra.ZumraTileROI, zumra.ZumraUniqueID,
                                                     zumra.ZumraMatrix]


def test_the_returned_list_is_a_copy_of_the_sub_objects():
    roi = ZumraROI(box())
    roi.add_object(zumra.ZumraUniqueID(1))
    roi.get_objects().clear()
    assert len(roi.get_objects()) == 1


def three_ids():
    roi = ZumraROI(box())
    ids = [zumra.ZumraUniqueID(i) for i in range(3)]
    for unique_id in ids:
        roi.add_object(unique_id)
    return roi, ids


@pytest.mark.parametrize("remove, kept", [
    (lambda roi, ids: roi.remove_object(0), [1, 2]),
    (lambda roi, ids: roi.remove_object(index=2), [0, 1]),
    (lambda roi, ids: roi.remove_object(ids[1]), [0, 2]),
    (lambda roi, ids: roi.remove_object(obj=ids[0]), [1, 2]),
    (lambda roi, ids: roi.remove_object(zumra.ZumraUniqueID(0)), [0, 1, 2]),
])
def test_remove_object_by_position_or_by_object(remove, kept):
    roi, ids = three_ids()
    remove(roi, ids)
    assert [o.get_id() for o in roi.get_objects()] == kept


def test_remove_object_by_object_removes_every_entry_of_it():
    roi, ids = three_ids()
    roi.add_object(ids[1])
    roi.remove_object(ids[1])
    assert [o.get_id() for o in roi.get_objects()] == [0, 2]


@pytest.mark.parametrize("argument, error", [
    (-1, TypeError), (2**32, TypeError), (0.0, TypeError), (None, TypeError), (3, IndexError), (2**32 - 1, IndexError),
])
def test_remove_object_refusals_remove_nothing(argument, error):
    roi, ids = three_ids()
    with pytest.raises(error):
        roi.remove_object(argument)
    assert [o.get_id() for o in roi.get_objects()] == [0, 1, 2]


def test_get_objects_typed_takes_only_the_enum():
    roi = ZumraROI(box())
    first, second = ZumraDetection(box(), "a", 0.5), ZumraDetection(box(), "b", 0.5)
    for obj in (first, zumra.ZumraUniqueID(1), tile(), second):
        roi.add_object(obj)
    found = roi.get_objects_typed(zumra.ZUMRA_DETECTION)
    assert len(found) == 2 and found[0] is first and found[1] is second
    assert roi.get_objects_typed(type=zumra.ZUMRA_MATRIX) == []
    with pytest.raises(TypeError):
        roi.get_objects_typed(2)


# --- None where an object, a box, a point or a tensor is due -------------------------------

NONE_REFUSED = {
    "add_object": lambda roi, marks: roi.add_object(None),
    "add_tensor": lambda roi, marks: roi.add_tensor(None),
    "remove_object": lambda roi, marks: roi.remove_object(None),
    "roi box": lambda roi, marks: ZumraROI(None),
    "set_bbox": lambda roi, marks: roi.set_bbox(None),
    "set_scaling_bbox": lambda roi, marks: roi.set_scaling_bbox(None),
    "tile box": lambda roi, marks: zumra.ZumraTileROI(None, 0, 0, 0, 0, zumra.SINGLE_SCALE),
    "detection box": lambda roi, marks: ZumraDetection(None, "a", 0.5),
    "detection box with class id": lambda roi, marks: ZumraDetection(None, 1, "a", 0.5),
    "add_point": lambda roi, marks: marks.add_point(None),
    "None among points to set": lambda roi, marks: marks.set_points([ZumraPoint(0, 0, 0), None]),
    "None among points to build": lambda roi, marks: zumra.ZumraLandmarks("t", [None], 0.5),
    "typed query kind": lambda roi, marks: roi.get_objects_typed(None),
    "detection compared with None": lambda roi, marks: ZumraDetection(box(), "a", 0.5) < None,
}


@pytest.mark.parametrize("call", NONE_REFUSED.values(), ids=NONE_REFUSED.keys())
def test_none_is_refused_and_changes_nothing(call):
    roi = ZumraROI(box())
    roi.add_object(zumra.ZumraUniqueID(1))
    marks = zumra.ZumraLandmarks("t", [ZumraPoint(1, 2, 0.5)], 0.5)
    with pytest.raises(TypeError):
        call(roi, marks)
    assert len(roi.get_objects()) == 1 and not roi.has_tensors()
    assert roi.get_bbox().xmin() == f32(0.1) and roi.get_scaling_bbox().xmin() == 0
    assert [(p.x(), p.y()) for p in marks.get_points()] == [(1, 2)]


# --- detections compared by confidence ----------------------------------------------------

def test_detections_sort_by_confidence():
    detections = [ZumraDetection(box(), str(c), c) for c in (0.9, 0.1, 0.5)]
    assert [d.get_confidence() for d in sorted(detections)] == [f32(0.1), 0.5, f32(0.9)]
    assert max(detections).get_label() == "0.9" and min(detections).get_label() == "0.1"
    assert detections[1] < detections[2] and detections[0] > detections[2]
    assert not detections[1] > detections[2]


def test_detections_compare_equal_only_to_themselves():
    first, second = ZumraDetection(box(), "a", 0.5), ZumraDetection(box(), "a", 0.5)
    assert first != second and first == first
    assert not first < second and not first > second
    assert len({first, second}) == 2


@pytest.mark.parametrize("compare", [
    lambda d: d < 5, lambda d: d > 5, lambda d: d <= d, lambda d: d >= d,
    lambda d: d < zumra.ZumraClassification("t", "a", 0.5),
])
def test_other_comparisons_raise_type_error(compare):
    with pytest.raises(TypeError):
        compare(ZumraDetection(box(), "a", 0.5))


# --- tensors ------------------------------------------------------------------------------

def test_tensor_accessors():
    t = tensor(data=[7, 1, 2, 3, 4, 5], shape=(1, 2, 3))
    assert values_of(t, ["name", "data", "height", "width", "features", "size", "shape"]) == {
        "name": "out", "data": 7, "height": 1, "width": 2, "features": 3, "size": 6, "shape": [1, 2, 3]}
    assert t.get(0, 1, 2) == 5 and t.get(row=0, col=0, channel=1) == 1


@pytest.mark.parametrize("accessor", ["nms_shape", "quant_info", "format"])
def test_records_without_a_python_class_raise_type_error(accessor):
    with pytest.raises(TypeError, match="Unable to convert function return value"):
        getattr(tensor(), accessor)()


@pytest.mark.parametrize("num", [0, 300, 65535])
def test_fix_scale_dequantizes_any_16_bit_value(num):
    assert tensor(qp_zp=2.0, qp_scale=0.5).fix_scale(num) == f32((np.float32(num) - np.float32(2)) * np.float32(0.5))


@pytest.mark.parametrize("num", [-1, 65536, 1.5])
def test_fix_scale_refuses_values_outside_16_bits(num):
    with pytest.raises(TypeError):
        tensor().fix_scale(num)


def test_16_bit_elements_are_read_byte_wise_by_get_and_whole_by_get_full_percision():
    t = tensor(data=[0x0102, 700], shape=(1, 2, 1), qp_zp=100.0, qp_scale=0.25, type=2)
    assert t.get(0, 0, 0) == 0x02 and t.get(0, 1, 0) == 0x01
    assert t.get_full_percision(0, 1, 0, True) == (700 - 100) * 0.25
    assert t.get_full_percision(0, 1, 0, is_uint16=False) == (0x01 - 100) * 0.25


@pytest.mark.parametrize("call, error", [
    (lambda t: t.get(1, 0, 0), IndexError),
    (lambda t: t.get(0, 2, 0), IndexError),
    (lambda t: t.get(0, 0, 2), IndexError),
    (lambda t: t.get_full_percision(0, 0, 9, False), IndexError),
    (lambda t: t.get(-1, 0, 0), TypeError),
])
def test_tensor_positions_outside_the_shape_are_refused(call, error):
    with pytest.raises(error):
        call(tensor())


def test_an_empty_tensor_has_no_data_value():
    assert tensor(data=[], shape=(0, 0, 0)).data() is None


def test_main_objects_keep_tensors_by_name():
    roi = ZumraROI(box())
    first = tensor(name="b")
    for t in (first, tensor(name="a"), tensor(name="ab"), tensor(name="b")):
        roi.add_tensor(t)
    assert roi.has_tensors() and roi.get_tensor("b") is first
    assert [t.name() for t in roi.get_tensors()] == ["a", "ab", "b"]
    with pytest.raises(ValueError, match="^No tensor with name x$"):
        roi.get_tensor("x")
    roi.clear_tensors()
    assert not roi.has_tensors() and roi.get_tensors() == []


# --- base constructors on instances of derived classes -------------------------------------

DERIVED_INSTANCES = [
    (ZumraROI, lambda: ZumraDetection(box(), "cat", 0.5), (box(),)),
    (ZumraROI, tile, (box(),)),
    (zumra.ZumraMainObject, lambda: ZumraROI(box()), ()),
    (zumra.ZumraObject, zumra.ZumraUserMeta, ()),
    (zumra.ZumraMask, lambda: zumra.ZumraDepthMask([1.0], 1, 1, 0.5), (1, 1, 0.5)),
]


@pytest.mark.parametrize("base, make, args", DERIVED_INSTANCES)
def test_a_base_constructor_refuses_an_instance_of_a_derived_registered_class(base, make, args):
    # pybind11 would abort the interpreter here instead of raising.
    instance = make()
    before = repr(instance)
    message = r"^%s\.__init__ cannot initialise a zumra\.%s: it builds only %s and instances of its Python subclasses$"
    with pytest.raises(TypeError, match=message % (base.__name__, type(instance).__name__, base.__name__)):
        base.__init__(instance, *args)
    assert repr(instance) == before


def test_a_subclass_that_calls_the_wrong_base_constructor_gets_a_type_error():
    class Misbuilt(ZumraDetection):
        def __init__(self):
            ZumraROI.__init__(self, box())

    with pytest.raises(TypeError, match=r"^ZumraROI\.__init__ cannot initialise a Misbuilt"):
        Misbuilt()


def test_guarded_constructors_keep_their_signatures_and_keywords():
    assert ZumraROI.__init__.__doc__.startswith("__init__(self: zumra.ZumraROI, bbox: zumra.ZumraBBox) -> None")
    assert ZumraROI(bbox=box()).get_bbox().width() == f32(0.5)
    assert zumra.ZumraMask(mask_width=3, mask_height=2, transparency=0.5).get_height() == 2
