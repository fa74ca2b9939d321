"""Pickle and copy of points, boxes, unique IDs, user metadata and classifications."""
import math
import pickle

import pytest

import zumra
from pickle_probe import shares_mutex
from pickle_samples import DUPLICATORS, SAMPLES, describe, f32
from trampoline_probe import native_address, native_class_name

VALUE_CLASSES = ["ZumraPoint", "ZumraBBox", "ZumraUniqueID", "ZumraUserMeta", "ZumraClassification"]
LOCKED_CLASSES = ["ZumraUniqueID", "ZumraUserMeta", "ZumraClassification"]

# A valid state of each class, and its length.
GOOD_STATES = {
    "ZumraPoint": (0.25, 0.5, 0.75),
    "ZumraBBox": (0.1, 0.2, 0.3, 0.4),
    "ZumraUniqueID": (42,),
    "ZumraUserMeta": (-7, "Gr\u00fc\u00dfe", 2.5),
    "ZumraClassification": ("color", 3, "red", 0.875),
}


def restore(name, state):
    obj = getattr(zumra, name).__new__(getattr(zumra, name))
    assert obj.__setstate__(state) is None
    return obj


@pytest.mark.parametrize("duplicate", DUPLICATORS, ids=lambda d: d.__name__)
@pytest.mark.parametrize("name", VALUE_CLASSES)
def test_duplicates_are_new_objects_with_every_field_equal(name, duplicate):
    original = SAMPLES[name]()
    restored = duplicate(original)
    assert type(restored) is type(original)
    assert describe(restored) == describe(original)
    assert native_address(restored) != native_address(original)
    if name in LOCKED_CLASSES:
        assert native_class_name(restored) == name
        assert not shares_mutex(restored, original)


@pytest.mark.parametrize(
    "obj, state",
    [
        (zumra.ZumraPoint(0.25, 0.5, 0.75), (0.25, 0.5, 0.75)),
        (zumra.ZumraBBox(0.1, 0.2, 0.3, 0.4), (f32(0.1), f32(0.2), f32(0.3), f32(0.4))),
        (zumra.ZumraUniqueID(-3, zumra.GLOBAL_ID), (-3,)),
        (zumra.ZumraUserMeta(-7, "Gr\u00fc\u00dfe", 0.1), (-7, "Gr\u00fc\u00dfe", f32(0.1))),
        (zumra.ZumraClassification("color", 3, "red", 0.875), ("color", 3, "red", 0.875)),
        (zumra.ZumraClassification("color", "blue", 0.5), ("color", -1, "blue", 0.5)),
    ],
    ids=lambda v: type(v).__name__,
)
def test_state_is_a_plain_tuple_of_the_fields(obj, state):
    got = obj.__getstate__()
    assert type(got) is tuple
    assert got == state
    assert [type(item) for item in got] == [type(item) for item in state]


def test_a_unique_id_comes_back_as_a_tracking_id():
    restored = pickle.loads(pickle.dumps(zumra.ZumraUniqueID(9, zumra.GLOBAL_ID)))
    assert (restored.get_id(), restored.get_mode()) == (9, zumra.TRACKING_ID)


@pytest.mark.parametrize(
    "name, state, expected",
    [
        ("ZumraPoint", (1, 0, 1), ("ZumraPoint", 1.0, 0.0, 1.0)),
        ("ZumraBBox", (0.5, 0.5, -0.25, 2.0), ("ZumraBBox", 0.5, 0.5, -0.25, 2.0)),
        ("ZumraUniqueID", (-2**31,), ("ZumraUniqueID", -2**31, 0)),
        ("ZumraUniqueID", (2**31 - 1,), ("ZumraUniqueID", 2**31 - 1, 0)),
        ("ZumraUserMeta", (True, b"raw", 1), ("ZumraUserMeta", 1, "raw", 1.0)),
        ("ZumraUserMeta", (0, bytearray(b"\xc3\xa9"), 0.0), ("ZumraUserMeta", 0, "\u00e9", 0.0)),
        ("ZumraClassification", ("t", 0, "", 0.0), ("ZumraClassification", "t", 0, "", 0.0)),
        ("ZumraClassification", ("t", 0, "x", 1.0), ("ZumraClassification", "t", 0, "x", 1.0)),
    ],
)
def test_restore_accepts_every_convertible_item(name, state, expected):
    assert describe(restore(name, state)) == expected


def test_a_tuple_subclass_is_a_state():
    class State(tuple):
        pass

    assert describe(restore("ZumraBBox", State((0.5, 0.25, 1.0, 2.0)))) == ("ZumraBBox", 0.5, 0.25, 1.0, 2.0)


@pytest.mark.parametrize("name", ["ZumraPoint", "ZumraClassification"])
def test_a_nan_confidence_passes_the_check(name):
    state = GOOD_STATES[name][:-1] + (float("nan"),)
    assert math.isnan(describe(restore(name, state))[-1])


def _bad_states():
    for name, good in GOOD_STATES.items():
        for length in (0, len(good) - 1, len(good) + 1):
            state = (good * 2)[:length]
            yield name, state, RuntimeError, "^Invalid state!$"
    cast = "^Unable to cast item %d of the state, of type <class '%s'>, to C\\+\\+ type"
    confidence = "^Number should be between 0.0 to 1.0.$"
    yield "ZumraPoint", (0.1, 0.2, 1.5), ValueError, confidence
    yield "ZumraPoint", ("0.1", 0.2, 0.5), RuntimeError, cast % (0, "str")
    yield "ZumraBBox", (0.1, None, 0.3, 0.4), RuntimeError, cast % (1, "NoneType")
    yield "ZumraUniqueID", (1.0,), RuntimeError, cast % (0, "float")
    yield "ZumraUniqueID", (2**31,), RuntimeError, cast % (0, "int")
    yield "ZumraUserMeta", (1, 2, 3.0), RuntimeError, cast % (1, "int")
    yield "ZumraUserMeta", (1, "s", "x"), RuntimeError, cast % (2, "str")
    yield "ZumraClassification", ("t", "1", "l", 0.5), RuntimeError, cast % (1, "str")
    yield "ZumraClassification", ("t", 1, "l", -0.1), ValueError, confidence


@pytest.mark.parametrize("name, state, error, message", list(_bad_states()))
def test_a_bad_state_raises_and_leaves_the_instance_empty(name, state, error, message):
    obj = getattr(zumra, name).__new__(getattr(zumra, name))
    with pytest.raises(error, match=message):
        obj.__setstate__(state)
    # Nothing was installed: the instance still takes a state.
    obj.__setstate__(GOOD_STATES[name])
    assert describe(obj) == describe(restore(name, GOOD_STATES[name]))


@pytest.mark.parametrize("name", VALUE_CLASSES)
@pytest.mark.parametrize("state", [list, dict.fromkeys, lambda items: None], ids=["list", "dict", "None"])
def test_a_state_that_is_no_tuple_matches_no_overload(name, state):
    obj = getattr(zumra, name).__new__(getattr(zumra, name))
    with pytest.raises(TypeError):
        obj.__setstate__(state(GOOD_STATES[name]))


@pytest.mark.parametrize("name", VALUE_CLASSES)
def test_setstate_on_a_live_object_changes_nothing(name):
    obj = SAMPLES[name]()
    before, address = describe(obj), native_address(obj)
    for state in (GOOD_STATES[name], (), ("junk",) * 9):
        assert obj.__setstate__(state) is None
    assert describe(obj) == before and native_address(obj) == address


# Subclasses at module level, so that pickle finds them by name.
class PointSubclass(zumra.ZumraPoint):
    pass


class BBoxSubclass(zumra.ZumraBBox):
    pass


class UniqueIDSubclass(zumra.ZumraUniqueID):
    pass


class UserMetaSubclass(zumra.ZumraUserMeta):
    pass


class ClassificationSubclass(zumra.ZumraClassification):
    pass


@pytest.mark.parametrize("subclass, args", [(PointSubclass, (0.25, 0.5, 0.75)), (BBoxSubclass, (0.1, 0.2, 0.3, 0.4))])
def test_subclasses_of_value_types_restore_as_themselves(subclass, args):
    restored = pickle.loads(pickle.dumps(subclass(*args)))
    assert type(restored) is subclass
    assert describe(restored)[1:] == describe(subclass.__bases__[0](*args))[1:]


@pytest.mark.parametrize(
    "subclass, args",
    [(UniqueIDSubclass, (5,)), (UserMetaSubclass, (1, "a", 2.0)), (ClassificationSubclass, ("t", 1, "l", 0.5))],
)
def test_subclasses_of_object_classes_refuse_the_plain_object(subclass, args):
    data = pickle.dumps(subclass(*args))
    with pytest.raises(TypeError, match="not an alias instance"):
        pickle.loads(data)
    obj = subclass.__new__(subclass)
    with pytest.raises(TypeError):
        obj.__setstate__(args)


def test_strings_that_are_no_utf8_cannot_be_saved():
    meta = zumra.ZumraUserMeta(1, "ok", 0.5)
    meta.set_user_string(b"\xff\xfe")
    with pytest.raises(UnicodeDecodeError):
        meta.__getstate__()
    with pytest.raises(UnicodeDecodeError):
        zumra.ZumraClassification("t", 1, b"\xc3", 0.5).__getstate__()
