"""ZumraTrackerParams and ZumraTracker: the record, the singleton, the methods and tracking from Python."""
import math
import pickle
import threading
import weakref

import numpy as np
import pytest

import zumra
from helpers import run_python, this_python
from zumra import ZumraBBox, ZumraDetection, ZumraTracker, ZumraTrackerParams

FLOAT_FIELDS = ["kalman_distance", "iou_threshold", "init_iou_threshold", "std_weight_position",
                "std_weight_position_box", "std_weight_velocity", "std_weight_velocity_box"]
INT_FIELDS = ["keep_tracked_frames", "keep_new_frames", "keep_lost_frames"]
# Values a float parameter refuses; 1e39 is finite in Python but beyond a 32-bit float.
NON_FINITE = [math.nan, math.inf, -math.inf, 1e39]
BOOL_FIELDS = ["keep_past_metadata", "debug"]

METHODS = ["get_instance", "add_jde_tracker", "remove_jde_tracker", "get_trackers_list", "update",
           "add_object_to_track", "remove_classifications_from_track", "remove_matrices_from_track",
           "set_kalman_distance", "set_iou_threshold", "set_init_iou_threshold", "set_keep_tracked_frames",
           "set_keep_new_frames", "set_keep_lost_frames", "set_keep_past_metadata", "set_std_weight_position",
           "set_std_weight_position_box", "set_std_weight_velocity", "set_std_weight_velocity_box", "set_debug",
           "set_zumra_objects_blacklist"]

# Each setter with its value argument's keyword and a value to pass.
SETTERS = [
    ("set_kalman_distance", "new_distance", 9.5), ("set_iou_threshold", "new_iou_thr", 0.3),
    ("set_init_iou_threshold", "new_init_iou_thr", 0.5), ("set_keep_tracked_frames", "new_keep_tracked", 1),
    ("set_keep_new_frames", "new_keep_new", 0), ("set_keep_lost_frames", "new_keep_lost", 5),
    ("set_keep_past_metadata", "new_keep_past", True), ("set_std_weight_position", "new_std_weight_pos", 0.05),
    ("set_std_weight_position_box", "new_std_weight_position_box", 0.05),
    ("set_std_weight_velocity", "new_std_weight_vel", 0.00625),
    ("set_std_weight_velocity_box", "new_std_weight_velocity_box", 0.00625), ("set_debug", "new_debug", False),
    ("set_zumra_objects_blacklist", "zumra_objects_blacklist_vec", [zumra.ZUMRA_MATRIX]),
]


def f32(value):
    return float(np.float32(value))


def params(**fields):
    """Working parameters: tracks confirmed at once, kept for five frames without a detection."""
    record = ZumraTrackerParams()
    values = dict(kalman_distance=9.4877, iou_threshold=0.3, init_iou_threshold=0.5, keep_tracked_frames=0,
                  keep_new_frames=0, keep_lost_frames=5, std_weight_position=0.05, std_weight_position_box=0.05,
                  std_weight_velocity=0.00625, std_weight_velocity_box=0.00625)
    values.update(fields)
    for field, value in values.items():
        setattr(record, field, value)
    return record


@pytest.fixture
def tracker():
    return ZumraTracker.get_instance()


@pytest.fixture
def instance(tracker, request):
    """A tracker instance named after the test, removed afterwards."""
    name = "py-" + request.node.name
    tracker.add_jde_tracker(name, params())
    yield name
    tracker.remove_jde_tracker(name)


def detection(xmin, ymin, width=0.1, height=0.1):
    return ZumraDetection(ZumraBBox(xmin, ymin, width, height), "person", 0.9)


def track_id(det):
    ids = zumra.get_zumra_track_id(det)
    assert len(ids) <= 1
    return ids[0].get_id() if ids else None


# --- ZumraTrackerParams ----------------------------------------------------------------------

def test_params_start_value_initialised():
    record = ZumraTrackerParams()
    for field in FLOAT_FIELDS:
        assert getattr(record, field) == 0.0 and type(getattr(record, field)) is float, field
    for field in INT_FIELDS:
        assert getattr(record, field) == 0 and type(getattr(record, field)) is int, field
    for field in BOOL_FIELDS:
        assert getattr(record, field) is False, field
    assert record.zumra_objects_blacklist == []


@pytest.mark.parametrize("field, value, read_back", [
    ("kalman_distance", 0.1, f32(0.1)),
    ("iou_threshold", 3, 3.0),
    ("keep_lost_frames", -7, -7),
    ("keep_new_frames", 2**31 - 1, 2**31 - 1),
    ("keep_past_metadata", True, True),
    ("debug", True, True),
    ("zumra_objects_blacklist", (zumra.ZUMRA_MATRIX, zumra.ZUMRA_ROI), [zumra.ZUMRA_MATRIX, zumra.ZUMRA_ROI]),
])
def test_params_fields_read_back_what_was_written(field, value, read_back):
    record = ZumraTrackerParams()
    setattr(record, field, value)
    assert getattr(record, field) == read_back
    assert type(getattr(record, field)) is type(read_back) or field == "zumra_objects_blacklist"


@pytest.mark.parametrize("field, value", [
    ("keep_tracked_frames", 1.5),
    ("keep_new_frames", 2**31),
    ("kalman_distance", "1"),
    ("zumra_objects_blacklist", [2]),
    ("zumra_objects_blacklist", [zumra.ZUMRA_MATRIX, None]),
    ("zumra_objects_blacklist", None),
])
def test_params_fields_refuse_values_that_do_not_convert(field, value):
    record = ZumraTrackerParams()
    with pytest.raises(TypeError):
        setattr(record, field, value)
    assert getattr(record, field) in (0, [])


def test_params_blacklist_is_read_as_a_new_list():
    record = ZumraTrackerParams()
    record.zumra_objects_blacklist.append(zumra.ZUMRA_MATRIX)
    assert record.zumra_objects_blacklist == []
    record.zumra_objects_blacklist = [zumra.ZUMRA_CLASSIFICATION, zumra.ZUMRA_UNIQUE_ID]
    read = record.zumra_objects_blacklist
    assert read == [zumra.ZUMRA_CLASSIFICATION, zumra.ZUMRA_UNIQUE_ID]
    assert all(type(kind) is zumra.zumra_object_t for kind in read)
    read.clear()
    assert record.zumra_objects_blacklist == [zumra.ZUMRA_CLASSIFICATION, zumra.ZUMRA_UNIQUE_ID]
    assert record.zumra_objects_blacklist is not record.zumra_objects_blacklist


def test_params_have_nothing_beyond_the_fields():
    record = ZumraTrackerParams()
    with pytest.raises(AttributeError):
        record.unknown_field = 1
    assert "object at" in repr(record)
    with pytest.raises(TypeError):
        pickle.dumps(record)
    with pytest.raises(TypeError):
        ZumraTrackerParams(1)


# --- ZumraTracker: the class and the singleton ------------------------------------------------

def test_tracker_has_no_constructor():
    with pytest.raises(TypeError, match=r"^zumra\.ZumraTracker: No constructor defined!$"):
        ZumraTracker()


def test_tracker_classes_derive_from_the_binding_base_only():
    for cls in (ZumraTracker, ZumraTrackerParams):
        assert len(cls.__mro__) == 3 and cls.__mro__[-1] is object, cls.__mro__


def test_tracker_methods_in_registration_order_without_docstrings():
    assert [name for name in vars(ZumraTracker) if not name.startswith("_")] == METHODS
    for name in METHODS:
        if name != "add_jde_tracker":
            doc = getattr(ZumraTracker, name).__doc__
            assert doc.startswith(name + "(") and "\n" not in doc.strip(), doc
    overloads = ZumraTracker.add_jde_tracker.__doc__
    with_params = "1. add_jde_tracker(self: zumra.ZumraTracker, name: str, params: zumra.ZumraTrackerParams) -> None"
    name_only = "2. add_jde_tracker(self: zumra.ZumraTracker, name: str) -> None"
    assert with_params in overloads and name_only in overloads, overloads


def test_get_instance_is_one_object_that_outlives_its_wrappers():
    # In a fresh interpreter, so that no other test holds a reference to the wrapper.
    result = run_python(this_python(), """
import gc, weakref, zumra
first = zumra.ZumraTracker.get_instance()
assert zumra.ZumraTracker.get_instance() is first
first.add_jde_tracker("survivor")
watch = weakref.ref(first)
del first
gc.collect()
assert watch() is None, "a wrapper is still alive"
again = zumra.ZumraTracker.get_instance()
assert again.get_trackers_list() == ["survivor"]
print("ok")
""")
    assert result.returncode == 0 and result.stdout == "ok\n", result.stderr


# --- ZumraTracker: methods, arguments and errors ----------------------------------------------

def test_add_jde_tracker_takes_a_name_with_or_without_params(tracker):
    tracker.add_jde_tracker("py-defaults")
    tracker.add_jde_tracker(name="py-params", params=params(keep_new_frames=0))
    try:
        assert {"py-defaults", "py-params"} <= set(tracker.get_trackers_list())
        # The defaults confirm a track on its third frame; the params given confirm at once.
        first, second = detection(0.2, 0.2), detection(0.2, 0.2)
        assert tracker.update("py-defaults", [first]) == []
        assert tracker.update("py-params", [second]) == [second]
    finally:
        tracker.remove_jde_tracker("py-defaults")
        tracker.remove_jde_tracker("py-params")
    assert not {"py-defaults", "py-params"} & set(tracker.get_trackers_list())


@pytest.mark.parametrize("args", [("py-x", 5), ("py-x", None), (None,), (5,), ("py-x", params(), 1)])
def test_add_jde_tracker_refuses_other_arguments(tracker, args):
    with pytest.raises(TypeError):
        tracker.add_jde_tracker(*args)
    assert "py-x" not in tracker.get_trackers_list()


def test_params_are_copied_into_the_tracker(tracker, instance):
    record = params(keep_new_frames=0)
    tracker.add_jde_tracker(instance, record)
    record.keep_new_frames = 5
    det = detection(0.3, 0.3)
    assert tracker.update(instance, [det]) == [det]


@pytest.mark.parametrize("method, keyword, value", SETTERS)
def test_setters_take_keywords_and_refuse_unknown_names(tracker, instance, method, keyword, value):
    getattr(tracker, method)(name=instance, **{keyword: value})
    with pytest.raises(ValueError, match="^No tracker named py-nobody$"):
        getattr(tracker, method)("py-nobody", value)
    with pytest.raises(TypeError):
        getattr(tracker, method)(instance, "a text converts to none of the value types")


def test_setters_change_the_running_instance(tracker, instance):
    tracker.set_keep_new_frames(instance, 2)
    dets = [detection(0.2 + 0.002 * frame, 0.2) for frame in range(3)]
    assert [tracker.update(instance, [det]) for det in dets] == [[], [], [dets[2]]]


@pytest.mark.parametrize("call", [
    lambda t: t.update("py-nobody", []),
    lambda t: t.remove_jde_tracker("py-nobody"),
    lambda t: t.add_object_to_track("py-nobody", 1, zumra.ZumraUniqueID(1)),
    lambda t: t.remove_classifications_from_track("py-nobody", 1, "age"),
    lambda t: t.remove_matrices_from_track("py-nobody", 1),
])
def test_unknown_tracker_names_raise_value_error(tracker, call):
    with pytest.raises(ValueError, match="^No tracker named py-nobody$"):
        call(tracker)


def test_track_calls_check_their_arguments(tracker, instance):
    det = detection(0.3, 0.3)
    tracker.update(instance, [det])
    with pytest.raises(ValueError, match="^No track with ID 9 in tracker " + instance + "$"):
        tracker.add_object_to_track(instance, 9, zumra.ZumraUniqueID(1))
    with pytest.raises(TypeError):
        tracker.add_object_to_track(instance, 1, None)
    with pytest.raises(TypeError):
        tracker.add_object_to_track(instance, 1.0, zumra.ZumraUniqueID(1))
    with pytest.raises(TypeError):
        tracker.remove_matrices_from_track(instance, 2**31)
    tracker.add_object_to_track(name=instance, id=1, obj=zumra.ZumraUniqueID(1))
    tracker.remove_classifications_from_track(name=instance, track_id=1, classifier_type="age")
    tracker.remove_matrices_from_track(name=instance, track_id=1)


@pytest.mark.parametrize("field, value", [(field, value) for field in FLOAT_FIELDS for value in NON_FINITE])
def test_float_parameters_refuse_nan_and_infinities_and_change_nothing(tracker, instance, field, value):
    # Overlapping boxes with the gate off: every frame has competing pairs to assign.
    tracker.add_jde_tracker(instance, params(kalman_distance=0.0))
    leaving, left, right = detection(0.7, 0.7), detection(0.30, 0.3), detection(0.34, 0.3)
    tracker.update(instance, [leaving, left, right])
    assert [track_id(left), track_id(right)] == [2, 3]
    message = "^%s must be a finite number$" % field
    with pytest.raises(ValueError, match=message):
        getattr(tracker, "set_" + field)(instance, value)
    with pytest.raises(ValueError, match=message):
        tracker.add_jde_tracker(instance, params(**{field: value}))
    with pytest.raises(ValueError, match=message):
        tracker.add_jde_tracker("py-never-made", params(**{field: value}))
    assert "py-never-made" not in tracker.get_trackers_list()

    # The same instance, tracking as before: a fresh one would start again at ID 1.
    left, right = detection(0.30, 0.3), detection(0.34, 0.3)
    assert tracker.update(instance, [left, right]) == [left, right]
    assert [track_id(left), track_id(right)] == [2, 3]


# --- update -----------------------------------------------------------------------------------

def test_update_returns_the_very_objects_passed_in(tracker, instance):
    class Person(ZumraDetection):
        pass

    first, second = detection(0.1, 0.1), Person(ZumraBBox(0.6, 0.6, 0.1, 0.1), "person", 0.8)
    inputs = [first, second]
    result = tracker.update(name=instance, inputs=inputs)
    assert inputs == [first, second]
    assert len(result) == 2 and result[0] is first and result[1] is second
    assert type(result[1]) is Person
    assert [track_id(first), track_id(second)] == [1, 2]
    # Any sequence will do.
    assert tracker.update(instance, (second, first)) == [second, first]


@pytest.mark.parametrize("inputs", [[None], "abc", [zumra.ZumraROI(ZumraBBox(0, 0, 1, 1))], None])
def test_update_refuses_what_is_not_a_list_of_detections(tracker, instance, inputs):
    with pytest.raises(TypeError):
        tracker.update(instance, inputs)


def test_update_refuses_none_among_detections_before_tracking(tracker, instance):
    good = detection(0.4, 0.4)
    with pytest.raises(TypeError):
        tracker.update(instance, [good, None])
    assert zumra.get_zumra_track_id(good) == []
    assert tracker.update(instance, [good]) == [good] and track_id(good) == 1


def test_a_detection_given_twice_comes_back_once_with_one_id(tracker, instance):
    repeated, other = detection(0.1, 0.1), detection(0.6, 0.6)
    assert tracker.update(instance, [repeated, other, repeated]) == [repeated, other]
    assert [track_id(repeated), track_id(other)] == [1, 2]
    newcomer = detection(0.4, 0.8)
    tracker.update(instance, [repeated, other, newcomer])
    assert track_id(newcomer) == 3, "the repeat started a track of its own"


# --- tracking from Python ---------------------------------------------------------------------

def test_a_synthetic_scene_keeps_its_ids(tracker, instance):
    # Three boxes at constant speed; the second hides for three frames (within keep_lost_frames).
    moves = [(0.05, 0.10, 0.004, 0.0), (0.80, 0.40, -0.004, 0.001), (0.40, 0.80, 0.0, -0.003)]
    hidden = {1: range(20, 23)}
    seen = {}
    for frame in range(60):
        dets = {b: detection(x + dx * frame, y + dy * frame) for b, (x, y, dx, dy) in enumerate(moves)
                if frame not in hidden.get(b, ())}
        tracked = tracker.update(instance, list(dets.values()))
        assert tracked == list(dets.values())
        for b, det in dets.items():
            seen.setdefault(b, set()).add(track_id(det))
    assert seen == {0: {1}, 1: {2}, 2: {3}}


def test_kept_classifications_travel_with_the_track_and_can_be_removed(tracker, instance):
    class Mood(zumra.ZumraClassification):
        pass

    tracker.set_keep_past_metadata(instance, True)
    first = detection(0.3, 0.3)
    tracker.update(instance, [first])
    mood = Mood("mood", "calm", 0.7)
    tracker.add_object_to_track(instance, 1, mood)
    zumra.add_classification(first, "age", "adult", 0.9)

    second = detection(0.3, 0.3)
    tracker.update(instance, [second])
    carried = zumra.get_zumra_classifications(second)
    assert mood in carried and type(carried[carried.index(mood)]) is Mood
    assert [c.get_label() for c in zumra.get_zumra_classifications(second, "age")] == ["adult"]

    tracker.remove_classifications_from_track(instance, 1, "mood")
    third = detection(0.3, 0.3)
    tracker.update(instance, [third])
    assert [c.get_classification_type() for c in zumra.get_zumra_classifications(third)] == ["age"]


def test_a_native_thread_and_a_python_thread_share_an_instance(tracker, instance):
    import tracker_thread

    class Mood(zumra.ZumraClassification):
        def get_type(self):  # answered in Python, so the native thread needs the interpreter lock
            return zumra.ZUMRA_CLASSIFICATION

    tracker.add_jde_tracker(instance, params(keep_past_metadata=True, keep_lost_frames=1000))
    native_side = detection(0.1, 0.1)
    python_side = detection(0.7, 0.7)
    moods = [Mood("mood", "calm", 0.5) for _ in range(2)]  # alive, so their override is called
    native_side.add_object(moods[0])
    python_side.add_object(moods[1])
    stop = threading.Event()

    def python_updates():
        while not stop.is_set():
            tracker.update(instance, [python_side])

    thread = threading.Thread(target=python_updates)
    thread.start()
    try:
        assert tracker_thread.update_on_native_thread(instance, [native_side], 300) == 300
    finally:
        stop.set()
        thread.join()
    assert len(zumra.get_zumra_track_id(native_side)) == 1
    assert len(zumra.get_zumra_track_id(python_side)) == 1


def test_a_native_update_that_drops_a_numpy_tensor_keeps_no_lock_meanwhile(tracker, instance):
    import tracker_thread

    # With the default parameters a new track's second frame drops its first detection, which
    # here only the track still holds; its tensor's array needs the interpreter lock to go.
    tracker.add_jde_tracker(instance)
    first = detection(0.3, 0.3)
    data = np.arange(4, dtype=np.uint8)
    first.add_tensor(zumra.ZumraTensor(data, "x", 1, 1, 4, 0.0, 1.0, 0))
    array_alive = weakref.ref(data)
    tracker.update(instance, [first])
    del first, data
    assert array_alive() is not None
    assert tracker_thread.setter_returns_while_update_releases(instance, [detection(0.3, 0.3)], 200, 5000), \
        "the update waited for the interpreter lock while it held the instance's lock"
    assert array_alive() is None, "the update released nothing"
