"""Every __init__ overload and every __setstate__ of the module's classes, each with two sets of
arguments that a probe tells apart, and the calls that re-enter them on the same blank instance.
Run as a script, it makes each re-entered call in a forked child and prints {case: outcome} as
JSON."""
import json
import sys

import numpy as np

import zumra
from forked import run_forked

UNIT = zumra.ZumraBBox(0.0, 0.0, 1.0, 1.0)
HALF = zumra.ZumraBBox(0.5, 0.5, 0.5, 0.5)
ARRAY = np.arange(4, dtype=np.uint8)
ENUMS = [zumra.zumra_object_t, zumra.zumra_tiling_mode_t, zumra.zumra_unique_id_mode_t]
NO_PROBE = None  # nothing tells the objects apart
WHOLE = "the state itself"  # an enum's state is a plain int

# (class, inner arguments, outer arguments, probe, position of an argument that Python code may
# convert, None where no Python code runs before the object is installed).
CONSTRUCTORS = [
    (zumra.ZumraPoint, (0.25, 0.5, 0.75), (0.5, 0.25, 1.0), lambda o: o.x(), 0),
    (zumra.ZumraBBox, (0.1, 0.2, 0.3, 0.4), (0.5, 0.2, 0.3, 0.4), lambda o: o.xmin(), 3),
    (zumra.ZumraObject, (), (), NO_PROBE, None),
    (zumra.ZumraMainObject, (), (), NO_PROBE, None),
    (zumra.ZumraROI, (UNIT,), (HALF,), lambda o: o.get_bbox().xmin(), None),
    (zumra.ZumraTileROI, (UNIT, 1, 0.5, 0.5, 1, zumra.SINGLE_SCALE), (UNIT, 2, 0.5, 0.5, 3, zumra.MULTI_SCALE),
     lambda o: o.index(), 4),
    (zumra.ZumraDetection, (UNIT, "inner", 0.25), (UNIT, "outer", 0.75), lambda o: o.get_label(), 2),
    (zumra.ZumraDetection, (UNIT, 1, "inner", 0.25), (UNIT, 2, "outer", 0.75), lambda o: o.get_label(), 1),
    (zumra.ZumraClassification, ("t", "inner", 0.25), ("t", "outer", 0.75), lambda o: o.get_label(), 2),
    (zumra.ZumraClassification, ("t", 1, "inner", 0.25), ("t", 2, "outer", 0.75), lambda o: o.get_label(), 3),
    (zumra.ZumraLandmarks, ("inner", 0.25), ("outer", 0.75), lambda o: o.get_landmarks_type(), 1),
    (zumra.ZumraLandmarks, ("inner", [], 0.25), ("outer", [], 0.75), lambda o: o.get_landmarks_type(), 2),
    (zumra.ZumraLandmarks, ("inner", [], 0.25, []), ("outer", [], 0.75, [(0, 1)]),
     lambda o: o.get_landmarks_type(), 2),
    (zumra.ZumraMask, (1, 2, 0.25), (3, 4, 0.75), lambda o: o.get_width(), 1),
    (zumra.ZumraDepthMask, ([1.0], 1, 1, 0.25), ([2.0, 3.0], 2, 1, 0.75), lambda o: o.get_width(), 2),
    (zumra.ZumraClassMask, ([1], 1, 1, 0.25), ([2, 3], 2, 1, 0.75), lambda o: o.get_width(), 3),
    (zumra.ZumraConfClassMask, ([1.0], 1, 1, 0.25, 1), ([2.0, 3.0], 2, 1, 0.75, 2), lambda o: o.get_width(), 4),
    (zumra.ZumraMatrix, ([1.0], 1, 1, 1), ([2.0, 3.0], 1, 2, 1), lambda o: o.width(), 3),
    (zumra.ZumraUniqueID, (1, zumra.TRACKING_ID), (2, zumra.GLOBAL_ID), lambda o: o.get_id(), 0),
    (zumra.ZumraUniqueID, (1,), (2,), lambda o: o.get_id(), 0),
    (zumra.ZumraUserMeta, (), (), NO_PROBE, None),
    (zumra.ZumraUserMeta, (1, "inner", 0.25), (2, "outer", 0.75), lambda o: o.get_user_string(), 2),
    (zumra.ZumraTensor, (ARRAY, "inner", 1, 2, 2, 0.0, 1.0, 0), (ARRAY, "outer", 2, 2, 1, 0.0, 1.0, 0),
     lambda o: o.name(), 2),
    (zumra.ZumraTrackerParams, (), (), NO_PROBE, None),
] + [(enum, (0,), (1,), int, 0) for enum in ENUMS]

# (class, inner state, outer state, probe, position of the state item that Python code converts).
RESTORES = [
    (zumra.ZumraPoint, (0.25, 0.5, 0.75), (0.5, 0.25, 1.0), lambda o: o.x(), 2),
    (zumra.ZumraBBox, (0.1, 0.2, 0.3, 0.4), (0.5, 0.2, 0.3, 0.4), lambda o: o.xmin(), 1),
    (zumra.ZumraUniqueID, (1,), (2,), lambda o: o.get_id(), 0),
    (zumra.ZumraUserMeta, (1, "inner", 0.25), (2, "outer", 0.75), lambda o: o.get_user_string(), 0),
    (zumra.ZumraClassification, ("t", 1, "inner", 0.25), ("t", 2, "outer", 0.75), lambda o: o.get_label(), 3),
    (zumra.ZumraLandmarks, ("inner", [], 0.25, []), ("outer", [], 0.75, []), lambda o: o.get_landmarks_type(), 2),
    (zumra.ZumraDepthMask, ([1.0], 1, 1, 0.25), ([2.0, 3.0], 2, 1, 0.75), lambda o: o.get_width(), 3),
    (zumra.ZumraROI, (UNIT, UNIT, [], []), (UNIT, HALF, [], []), lambda o: o.get_bbox().xmin(), 2),
    (zumra.ZumraDetection, (UNIT, 1, "inner", 0.25, (UNIT, UNIT, [], [])),
     (HALF, 2, "outer", 0.75, (UNIT, UNIT, [], [])), lambda o: o.get_label(), 3),
] + [(enum, 0, 1, int, WHOLE) for enum in ENUMS]


def case_id(cls, method, arguments):
    count = len(arguments) if method == "__init__" else 1
    return "%s.%s/%d" % (cls.__name__, method, count)


def probed(probe, obj):
    return None if probe is NO_PROBE else probe(obj)


def built(cls, method, arguments):
    """A new instance given its object by the method."""
    obj = cls.__new__(cls)
    getattr(cls, method)(obj, *(arguments if method == "__init__" else (arguments,)))
    return obj


def looked_up(obj):
    """Whether the instance comes back from a lookup of its object; None for classes without one."""
    if isinstance(obj, zumra.ZumraObject):
        parent = zumra.ZumraMainObject()
        parent.add_object(obj)
        return parent.get_objects()[0] is obj
    if isinstance(obj, zumra.ZumraTensor):
        parent = zumra.ZumraROI(UNIT)
        parent.add_tensor(obj)
        return parent.get_tensor(obj.name()) is obj
    return None


class Reenters:
    """Stands in for an argument or a state item; converting it first makes the inner call."""

    def __init__(self, value, inner_call):
        self.value, self.inner_call = value, inner_call

    def enter(self):
        call, self.inner_call = self.inner_call, lambda: None
        call()

    def __float__(self):
        self.enter()
        return float(self.value)

    def __index__(self):
        self.enter()
        return int(self.value)

    __int__ = __index__

    def __iter__(self):
        self.enter()
        return iter(self.value)


def reentered(cls, method, inner, outer, probe, position):
    """(refusal text, whether the instance holds the inner object, whether a lookup finds it)."""
    obj = cls.__new__(cls)
    call = getattr(cls, method)
    inner_call = lambda: call(obj, *(inner if method == "__init__" else (inner,)))  # noqa: E731
    if position == WHOLE:
        outer_arguments = (Reenters(outer, inner_call),)
    else:
        items = list(outer)
        items[position] = Reenters(items[position], inner_call)
        outer_arguments = items if method == "__init__" else (tuple(items),)
    try:
        call(obj, *outer_arguments)
        refusal = None
    except TypeError as error:
        refusal = str(error)
    return refusal, probed(probe, obj) == probed(probe, built(cls, method, inner)), looked_up(obj)


def reentered_cases():
    """case id -> (class, method, inner, outer, probe, position), for every call that can re-enter."""
    cases = {}
    for method, table in (("__init__", CONSTRUCTORS), ("__setstate__", RESTORES)):
        for cls, inner, outer, probe, position in table:
            if position is not None:
                cases[case_id(cls, method, inner)] = (cls, method, inner, outer, probe, position)
    return cases


if __name__ == "__main__":
    outcomes = {case: run_forked(lambda entry=entry: reentered(*entry)) for case, entry in reentered_cases().items()}
    print(json.dumps(outcomes))
    sys.stdout.flush()
