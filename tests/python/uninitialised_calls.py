"""Calls on instances that have no native object, generated from the module's classes. Run as a
script, it makes each call in a forked child and prints {case: outcome} as JSON."""
import inspect
import json
import sys

import zumra
from forked import run_forked
from rendered_signatures import rendered_overloads

UNIT = zumra.ZumraBBox(0.0, 0.0, 1.0, 1.0)
# Never converted: the instance is refused before any later argument is read.
PLACEHOLDER = object()
# Operators and the pickle state getter are members that Python code reaches too.
DUNDER_MEMBERS = ("__getstate__", "__lt__", "__gt__")


def blank(cls):
    return cls.__new__(cls)


def module_classes():
    """The classes of the module, enums aside, in registration order."""
    return [value for value in vars(zumra).values()
            if isinstance(value, type) and not hasattr(value, "__members__")]


def arities(function):
    """The number of arguments after self of each overload."""
    return sorted({len(names) for names, _ in rendered_overloads(function)})


def _member_call(cls, name, arity):
    return lambda: getattr(blank(cls), name)(*[PLACEHOLDER] * arity)


def _property_get(cls, name):
    return lambda: getattr(blank(cls), name)


def _property_set(cls, name, value):
    return lambda: setattr(blank(cls), name, value)


def member_cases():
    """case id -> (call, class expected in the message): every public member of every class,
    inherited ones included, with each overload's arity."""
    cases = {}
    for cls in module_classes():
        for name in dir(cls):
            if name.startswith("_") and name not in DUNDER_MEMBERS:
                continue
            attr = inspect.getattr_static(cls, name)
            if isinstance(attr, staticmethod):
                continue  # ZumraTracker.get_instance takes no instance
            if isinstance(attr, property):
                value = getattr(zumra.ZumraTrackerParams(), name)
                cases["%s.%s get" % (cls.__name__, name)] = (_property_get(cls, name), cls)
                cases["%s.%s set" % (cls.__name__, name)] = (_property_set(cls, name, value), cls)
                continue
            for arity in arities(getattr(cls, name)):
                cases["%s.%s/%d" % (cls.__name__, name, arity)] = (_member_call(cls, name, arity), cls)
    return cases


def _module_function_call(function, arity):
    return lambda: function(blank(zumra.ZumraROI), *[PLACEHOLDER] * (arity - 1))


class KeepsSelf(zumra.ZumraDetection):
    """Keeps itself before its base's __init__ raises on a confidence above 1."""
    kept = []

    def __init__(self):
        KeepsSelf.kept.append(self)
        super().__init__(UNIT, "car", 1.5)


def _kept_after_failed_init():
    try:
        KeepsSelf()
    except ValueError:
        pass
    return KeepsSelf.kept.pop()


def _tracker_with(name):
    tracker = zumra.ZumraTracker.get_instance()
    tracker.add_jde_tracker(name)
    return tracker


def argument_cases():
    """case id -> (call, class expected in the message): instances without a native object passed
    as arguments, the other arguments valid."""
    live = lambda: zumra.ZumraDetection(UNIT, "car", 0.5)  # noqa: E731
    roi = lambda: zumra.ZumraROI(UNIT)  # noqa: E731
    D, P, B, T = zumra.ZumraDetection, zumra.ZumraPoint, zumra.ZumraBBox, zumra.ZumraTensor
    cases = {
        "add_detections(roi, [blank])": (lambda: zumra.add_detections(roi(), [blank(D)]), D),
        "add_detection(roi, blank box)": (lambda: zumra.add_detection(roi(), blank(B), "car", 0.5), B),
        "create_flattened_bbox(box, blank)": (lambda: zumra.create_flattened_bbox(UNIT, blank(B)), B),
        "flatten_zumra_roi(roi, blank)": (lambda: zumra.flatten_zumra_roi(roi(), blank(zumra.ZumraROI), 2),
                                          zumra.ZumraROI),
        "add_point(blank)": (lambda: zumra.ZumraLandmarks("pose", 0.5).add_point(blank(P)), P),
        "ZumraLandmarks(points=[blank])": (lambda: zumra.ZumraLandmarks("pose", [blank(P)], 0.5), P),
        "live < blank": (lambda: live() < blank(D), D),
        "live > blank": (lambda: live() > blank(D), D),
        "add_object(blank)": (lambda: roi().add_object(blank(D)), D),
        "add_object(blank base object)": (lambda: roi().add_object(blank(zumra.ZumraObject)), zumra.ZumraObject),
        "remove_object(blank)": (lambda: roi().remove_object(blank(D)), D),
        "add_tensor(blank)": (lambda: roi().add_tensor(blank(T)), T),
        "set_bbox(blank)": (lambda: roi().set_bbox(blank(B)), B),
        "ZumraROI(blank box)": (lambda: zumra.ZumraROI(blank(B)), B),
        "ZumraDetection(blank box)": (lambda: zumra.ZumraDetection(blank(B), "car", 0.5), B),
        "tracker update([blank])": (lambda: _tracker_with("blank inputs").update("blank inputs", [blank(D)]), D),
        "tracker add_object_to_track(blank)": (
            lambda: _tracker_with("blank object").add_object_to_track("blank object", 1, blank(zumra.ZumraUniqueID)),
            zumra.ZumraUniqueID),
        "tracker add_jde_tracker(blank params)": (
            lambda: zumra.ZumraTracker.get_instance().add_jde_tracker("blank params", blank(zumra.ZumraTrackerParams)),
            zumra.ZumraTrackerParams),
        "failed subclass __init__, then get_label": (lambda: _kept_after_failed_init().get_label(), KeepsSelf),
        "failed subclass __init__, then get_bbox": (lambda: _kept_after_failed_init().get_bbox(), KeepsSelf),
    }
    for name, function in vars(zumra).items():
        if callable(function) and not isinstance(function, type) and "(roi: zumra.ZumraROI" in function.__doc__:
            for arity in arities(function):
                cases["%s(blank roi)/%d" % (name, arity)] = (_module_function_call(function, arity), zumra.ZumraROI)
    return cases


def all_cases():
    cases = member_cases()
    cases.update(argument_cases())
    return cases


if __name__ == "__main__":
    print(json.dumps({case: run_forked(call) for case, (call, _) in all_cases().items()}))
    sys.stdout.flush()
