"""Shared by the pickle tests: ways to duplicate an object, objects of every picklable kind, and
a plain-value description of what a state keeps. Also imported by the interpreters that the
cross-interpreter test starts, so it needs nothing but zumra."""
import copy
import pickle
import struct

import zumra


def f32(value):
    """The single-precision float nearest to value, as Python sees it once widened back."""
    return struct.unpack("f", struct.pack("f", value))[0]


def pickle_cycle(protocol):
    def cycle(obj):
        return pickle.loads(pickle.dumps(obj, protocol))

    cycle.__name__ = "pickle%d" % protocol
    return cycle


# Every way the pickle and copy modules duplicate an object through its state.
DUPLICATORS = [pickle_cycle(p) for p in range(2, pickle.HIGHEST_PROTOCOL + 1)] + [copy.copy, copy.deepcopy]


# The samples survive a pickle cycle unchanged: the only region holding regions has the unit box,
# which composes onto their scaling boxes as the identity, and no stream ID is set.
def sample_detection():
    """A detection holding a classification, landmarks, a unique ID and a depth mask."""
    detection = zumra.ZumraDetection(zumra.ZumraBBox(0.25, 0.25, 0.5, 0.5), 3, "car", 0.75)
    detection.add_object(zumra.ZumraClassification("color", 1, "red", 0.875))
    detection.add_object(zumra.ZumraLandmarks("face", [zumra.ZumraPoint(0.1, 0.2, 0.9)], 0.5, [(0, 1)]))
    detection.add_object(zumra.ZumraUniqueID(7, zumra.TRACKING_ID))
    detection.add_object(zumra.ZumraDepthMask([1.0, 2.0, 3.0, 4.0, 5.0, 6.0], 3, 2, 0.5))
    return detection


def sample_frame():
    """A frame ROI with one sub-object of each kind that a ROI state brings back."""
    frame = zumra.ZumraROI(zumra.ZumraBBox(0.0, 0.0, 1.0, 1.0))
    for child in (
        sample_detection(),
        zumra.ZumraDetection(zumra.ZumraBBox(0.5, 0.0, 0.5, 0.25), 1, "person", 0.5),
        zumra.ZumraClassification("scene", 2, "street", 0.625),
        zumra.ZumraLandmarks("pose", [zumra.ZumraPoint(0.5, 0.5, 1.0), zumra.ZumraPoint(0.0, 1.0, 0.0)], 0.25, []),
        zumra.ZumraDepthMask([0.5, 1.5], 2, 1, 0.0),
        zumra.ZumraUniqueID(11, zumra.TRACKING_ID),
    ):
        frame.add_object(child)
    return frame


# One object of each of the nine picklable classes.
SAMPLES = {
    "ZumraPoint": lambda: zumra.ZumraPoint(0.25, 0.5, 0.75),
    "ZumraBBox": lambda: zumra.ZumraBBox(0.1, 0.2, 0.3, 0.4),
    "ZumraUniqueID": lambda: zumra.ZumraUniqueID(42),
    "ZumraUserMeta": lambda: zumra.ZumraUserMeta(-7, "Gr\u00fc\u00dfe", 2.5),
    "ZumraClassification": lambda: zumra.ZumraClassification("color", 3, "red", 0.875),
    "ZumraLandmarks": lambda: zumra.ZumraLandmarks("face", [zumra.ZumraPoint(0.1, 0.2, 0.9)], 0.5, [(0, 1), (1, 2)]),
    "ZumraDepthMask": lambda: zumra.ZumraDepthMask([1.0, 2.0, 3.0, 4.0, 5.0, 6.0], 3, 2, 0.5),
    "ZumraROI": sample_frame,
    "ZumraDetection": sample_detection,
}


def describe(obj):
    """What an object's state and restore keep of it, as plain values, its sub-objects included."""
    kind = type(obj).__name__
    if isinstance(obj, zumra.ZumraBBox):
        return (kind, obj.xmin(), obj.ymin(), obj.width(), obj.height())
    if isinstance(obj, zumra.ZumraPoint):
        return (kind, obj.x(), obj.y(), obj.confidence())
    if isinstance(obj, zumra.ZumraUniqueID):
        return (kind, obj.get_id(), obj.get_mode())
    if isinstance(obj, zumra.ZumraUserMeta):
        return (kind, obj.get_user_int(), obj.get_user_string(), obj.get_user_float())
    if isinstance(obj, zumra.ZumraClassification):
        return (kind, obj.get_classification_type(), obj.get_class_id(), obj.get_label(), obj.get_confidence())
    if isinstance(obj, zumra.ZumraLandmarks):
        points = [describe(p) for p in obj.get_points()]
        return (kind, obj.get_landmarks_type(), points, obj.get_threshold(), obj.get_pairs())
    if isinstance(obj, zumra.ZumraDepthMask):
        return (kind, obj.get_data(), obj.get_width(), obj.get_height(), obj.get_transparency())
    if isinstance(obj, zumra.ZumraROI):
        region = (kind, describe(obj.get_bbox()), describe(obj.get_scaling_bbox()), obj.get_stream_id(),
                  [describe(child) for child in obj.get_objects()], obj.has_tensors())
        if isinstance(obj, zumra.ZumraDetection):
            region += (obj.get_class_id(), obj.get_label(), obj.get_confidence())
        return region
    return (kind,)
