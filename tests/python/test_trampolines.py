"""Python subclasses of the metadata classes, as native code sees them through the trampolines."""
import gc
import threading
import weakref

import pytest

import trampoline_probe
import zumra
from zumra import ZumraBBox, ZumraDetection, ZumraROI


def box():
    return ZumraBBox(0.1, 0.2, 0.5, 0.4)


# Every class with a trampoline, with constructor arguments and the kind its native class answers
# (None for the three abstract classes).
CLASSES = {
    "ZumraObject": ((), None),
    "ZumraMainObject": ((), None),
    "ZumraROI": ((box(),), zumra.ZUMRA_ROI),
    "ZumraTileROI": ((box(), 0, 0.0, 0.0, 0, zumra.SINGLE_SCALE), zumra.ZUMRA_TILE),
    "ZumraDetection": ((box(), "cat", 0.5), zumra.ZUMRA_DETECTION),
    "ZumraClassification": (("age", "old", 0.5), zumra.ZUMRA_CLASSIFICATION),
    "ZumraLandmarks": (("face", 0.5), zumra.ZUMRA_LANDMARKS),
    "ZumraMask": ((2, 1, 0.5), None),
    "ZumraDepthMask": (([0.0, 1.0], 2, 1, 0.5), zumra.ZUMRA_DEPTH_MASK),
    "ZumraClassMask": (([0, 1], 2, 1, 0.5), zumra.ZUMRA_CLASS_MASK),
    "ZumraConfClassMask": (([0.0, 1.0], 2, 1, 0.5, 3), zumra.ZUMRA_CONF_CLASS_MASK),
    "ZumraMatrix": (([0.0] * 6, 1, 2, 3), zumra.ZUMRA_MATRIX),
    "ZumraUniqueID": ((7,), zumra.ZUMRA_UNIQUE_ID),
    "ZumraUserMeta": ((), zumra.ZUMRA_USER_META),
}
CONCRETE = {name: case for name, case in CLASSES.items() if case[1] is not None}
ABSTRACT = [name for name, (_, kind) in CLASSES.items() if kind is None]


def subclass_of(name, **members):
    return type("Sub" + name, (getattr(zumra, name),), members)


def make(name, cls=None):
    args, _ = CLASSES[name]
    return (cls or getattr(zumra, name))(*args)


def roi_holding(*objects):
    roi = ZumraROI(box())
    for obj in objects:
        roi.add_object(obj)
    return roi


def roi_keeping_only_the_native_part(name, answer):
    """A ROI holding an object of a subclass whose get_type answers `answer`, after the object's
    Python part is gone."""
    obj = make(name, subclass_of(name, get_type=lambda self: answer))
    roi = roi_holding(obj)
    assert roi.get_objects_typed(answer) == [obj]
    python_part = weakref.ref(obj)
    del obj
    gc.collect()
    assert python_part() is None
    return roi


# --- which native class a constructor builds -------------------------------------------------

@pytest.mark.parametrize("name", CONCRETE)
def test_the_registered_class_builds_its_model_class_and_a_subclass_the_trampoline(name):
    assert trampoline_probe.native_class_name(make(name)) == name
    assert trampoline_probe.native_class_name(make(name, subclass_of(name))) == "__%sGlue" % name


@pytest.mark.parametrize("name", ABSTRACT)
def test_abstract_classes_always_build_the_trampoline(name):
    assert trampoline_probe.native_class_name(make(name)) == "__%sGlue" % name
    assert trampoline_probe.native_class_name(make(name, subclass_of(name))) == "__%sGlue" % name


def test_every_constructor_overload_follows_the_rule():
    sub = subclass_of("ZumraDetection")
    for cls, expected in ((ZumraDetection, "ZumraDetection"), (sub, "__ZumraDetectionGlue")):
        for args in ((box(), "a", 0.5), (box(), 3, "a", 0.5)):
            assert trampoline_probe.native_class_name(cls(*args)) == expected


# --- overrides as native callers see them ----------------------------------------------------

@pytest.mark.parametrize("name", CLASSES)
def test_an_override_answers_typed_queries(name):
    answer = zumra.ZUMRA_USER_META if name != "ZumraUserMeta" else zumra.ZUMRA_ROI
    obj = make(name, subclass_of(name, get_type=lambda self: answer))
    roi = roi_holding(obj)
    found = roi.get_objects_typed(answer)
    assert len(found) == 1 and found[0] is obj
    assert roi.get_objects_typed(zumra.ZUMRA_DETECTION if answer != zumra.ZUMRA_DETECTION else zumra.ZUMRA_TILE) == []


@pytest.mark.parametrize("name", CONCRETE)
def test_a_subclass_without_override_answers_as_its_class(name):
    obj = make(name, subclass_of(name))
    assert roi_holding(obj).get_objects_typed(CONCRETE[name][1]) == [obj]


def test_a_detection_that_answers_classification_is_no_longer_found_as_detection():
    obj = make("ZumraDetection", subclass_of("ZumraDetection", get_type=lambda self: zumra.ZUMRA_CLASSIFICATION))
    roi = roi_holding(obj)
    assert roi.get_objects_typed(zumra.ZUMRA_CLASSIFICATION) == [obj]
    assert roi.get_objects_typed(zumra.ZUMRA_DETECTION) == []


class CallsBaseByName(ZumraDetection):
    def get_type(self):
        self.calls += 1
        return ZumraDetection.get_type(self)


class CallsBaseBySuper(ZumraDetection):
    def get_type(self):
        self.calls += 1
        return super().get_type()


@pytest.mark.parametrize("cls", [CallsBaseByName, CallsBaseBySuper])
def test_an_override_may_call_its_base_get_type_without_recursing(cls):
    obj = make("ZumraDetection", cls)
    obj.calls = 0
    assert roi_holding(obj).get_objects_typed(zumra.ZUMRA_DETECTION) == [obj]
    assert obj.calls == 1


def test_an_override_may_read_its_parent_during_a_typed_query():
    roi = ZumraROI(box())

    def get_type(self):
        return zumra.ZUMRA_UNIQUE_ID if len(roi.get_objects()) == 1 else zumra.ZUMRA_ROI

    obj = make("ZumraObject", subclass_of("ZumraObject", get_type=get_type))
    roi.add_object(obj)
    assert roi.get_objects_typed(zumra.ZUMRA_UNIQUE_ID) == [obj]


@pytest.mark.parametrize("result", [2, None, "ZUMRA_DETECTION", zumra.SINGLE_SCALE])
def test_an_override_answering_anything_but_the_enum_raises_runtime_error(result):
    obj = make("ZumraDetection", subclass_of("ZumraDetection", get_type=lambda self: result))
    with pytest.raises(RuntimeError):
        roi_holding(obj).get_objects_typed(zumra.ZUMRA_DETECTION)


def test_an_exception_raised_by_an_override_reaches_the_python_caller_unchanged():
    raised = ValueError("no kind today")

    def get_type(self):
        raise raised

    obj = make("ZumraDetection", subclass_of("ZumraDetection", get_type=get_type))
    with pytest.raises(ValueError) as caught:
        roi_holding(obj).get_objects_typed(zumra.ZUMRA_DETECTION)
    assert caught.value is raised


def test_a_get_type_attribute_that_cannot_be_called_raises_type_error():
    obj = make("ZumraObject", subclass_of("ZumraObject", get_type=5))
    with pytest.raises(TypeError):
        roi_holding(obj).get_objects_typed(zumra.ZUMRA_ROI)


@pytest.mark.parametrize("name", ABSTRACT)
@pytest.mark.parametrize("subclassed", [False, True], ids=["registered class", "subclass without get_type"])
def test_abstract_classes_without_override_raise_the_pure_virtual_error(name, subclassed):
    obj = make(name, subclass_of(name) if subclassed else None)
    with pytest.raises(RuntimeError) as caught:
        roi_holding(obj).get_objects_typed(zumra.ZUMRA_ROI)
    assert str(caught.value) == 'Tried to call pure virtual function "%s::get_type"' % name


# --- after the Python object is gone ---------------------------------------------------------

def test_a_subclass_object_owned_only_natively_answers_natively_as_its_registered_class():
    roi = roi_keeping_only_the_native_part("ZumraDetection", zumra.ZUMRA_CLASSIFICATION)
    assert roi.get_objects_typed(zumra.ZUMRA_CLASSIFICATION) == []
    (found,) = roi.get_objects_typed(zumra.ZUMRA_DETECTION)
    assert type(found) is ZumraDetection and found.get_label() == "cat"
    assert trampoline_probe.native_class_name(found) == "__ZumraDetectionGlue"


def test_an_abstract_object_owned_only_natively_has_no_answer_any_more():
    roi = roi_keeping_only_the_native_part("ZumraObject", zumra.ZUMRA_USER_META)
    with pytest.raises(RuntimeError, match='^Tried to call pure virtual function "ZumraObject::get_type"$'):
        roi.get_objects_typed(zumra.ZUMRA_USER_META)
    assert [type(o) for o in roi.get_objects()] == [zumra.ZumraObject]


# --- native threads --------------------------------------------------------------------------

def assert_left_clean(call):
    assert not call.thread_state_before
    assert not call.thread_state_after and not call.current_thread_state_after


def test_a_native_thread_runs_the_override_and_leaves_without_thread_state_or_lock():
    threads = []

    def get_type(self):
        threads.append(threading.get_ident())
        return zumra.ZUMRA_LANDMARKS

    obj = make("ZumraDetection", subclass_of("ZumraDetection", get_type=get_type))
    call = trampoline_probe.get_type_on_native_thread(obj)
    assert call.kind == zumra.ZUMRA_LANDMARKS and call.error == ""
    assert len(threads) == 1 and threads[0] != threading.get_ident()
    assert_left_clean(call)


NATIVE_THREAD_CASES = {
    "no override": ("ZumraUserMeta", {}, zumra.ZUMRA_USER_META, ""),
    "override raises": ("ZumraROI", {"get_type": lambda self: 1 / 0}, None, "ZeroDivisionError"),
    "override answers an int": ("ZumraROI", {"get_type": lambda self: 2}, None, "Unable to cast"),
    "abstract class": ("ZumraMask", None, None, 'Tried to call pure virtual function "ZumraMask::get_type"'),
}


@pytest.mark.parametrize("name, members, kind, error", NATIVE_THREAD_CASES.values(), ids=NATIVE_THREAD_CASES.keys())
def test_a_native_thread_leaves_without_thread_state_or_lock_on_every_path(name, members, kind, error):
    obj = make(name, None if members is None else subclass_of(name, **members))
    call = trampoline_probe.get_type_on_native_thread(obj)
    assert call.kind == kind
    assert (error in call.error) if error else call.error == ""
    assert_left_clean(call)


def test_a_native_thread_gets_the_native_answer_once_the_python_object_is_gone():
    roi = roi_keeping_only_the_native_part("ZumraTileROI", zumra.ZUMRA_MATRIX)
    call = trampoline_probe.get_type_on_native_thread(roi.get_objects()[0])
    assert call.kind == zumra.ZUMRA_TILE
    assert_left_clean(call)
