"""The zumra_common module functions: signatures, argument checks, geometry, queries and edits."""
import pathlib
import textwrap
import threading

import pytest

import zumra
from zumra import ZumraBBox, ZumraClassification, ZumraDetection, ZumraROI, ZumraTileROI, ZumraUniqueID

from conftest import MODULE_DIR
from helpers import run_python, this_python


def box(bbox):
    return (bbox.xmin(), bbox.ymin(), bbox.width(), bbox.height())


def detection(label="person", confidence=0.5, class_id=-1, bbox=(0.1, 0.2, 0.3, 0.4)):
    return ZumraDetection(ZumraBBox(*bbox), class_id, label, confidence)


def roi_with(*objects, bbox=(0.0, 0.0, 1.0, 1.0)):
    roi = ZumraROI(ZumraBBox(*bbox))
    for obj in objects:
        roi.add_object(obj)
    return roi


class AnswersDetection(zumra.ZumraObject):
    """Answers a kind whose class it does not have."""

    def get_type(self):
        return zumra.ZUMRA_DETECTION


class DetectionAnsweringClassification(ZumraDetection):
    def get_type(self):
        return zumra.ZUMRA_CLASSIFICATION


ROI = "roi: zumra.ZumraROI"
# In registration order, which test_module_entry checks.
SIGNATURES = [
    ("add_classification",
     "(%s, type: str, label: str, confidence: float, class_id: int = -1) -> None" % ROI, "Add classification"),
    ("add_detection",
     "(%s, bbox: zumra.ZumraBBox, label: str, confidence: float, class_id: int = -1) -> zumra.ZumraDetection" % ROI,
     "Add detection"),
    ("add_detections", "(%s, detections: List[zumra.ZumraDetection]) -> None" % ROI, "Add detections"),
    ("create_flattened_bbox", "(bbox: zumra.ZumraBBox, parent_bbox: zumra.ZumraBBox) -> zumra.ZumraBBox",
     "Create flattened BBOX"),
    ("flatten_zumra_roi", "(%s, parent_roi: zumra.ZumraROI, filter_type: zumra.zumra_object_t) -> None" % ROI,
     "Flatten ZUMRA ROI"),
    ("get_zumra_detections", "(%s) -> List[zumra.ZumraDetection]" % ROI, "Get ZUMRA detections"),
    ("get_zumra_tiles", "(%s) -> List[zumra.ZumraTileROI]" % ROI, "Get ZUMRA tiles"),
    ("get_zumra_roi_instances", "(%s) -> List[zumra.ZumraROI]" % ROI, "Get ZUMRA ROI instances"),
    ("remove_classifications", "(%s, classification_type: str) -> None" % ROI,
     "Remove classifications of a given type from ROI"),
    ("has_classifications", "(%s, classification_type: str) -> bool" % ROI,
     "Check if ROI has classifications of a given type"),
    ("get_zumra_classifications", "(%s, classification_type: str = '') -> List[zumra.ZumraClassification]" % ROI,
     "Get classifications from ROI (optionally filtered by type)"),
    ("get_zumra_unique_id", "(%s) -> List[zumra.ZumraUniqueID]" % ROI, "Get unique IDs from ROI"),
    ("get_zumra_track_id", "(%s) -> List[zumra.ZumraUniqueID]" % ROI, "Get track IDs from ROI"),
    ("get_zumra_global_id", "(%s) -> List[zumra.ZumraUniqueID]" % ROI, "Get global IDs from ROI"),
    ("get_zumra_landmarks", "(%s) -> List[zumra.ZumraLandmarks]" % ROI, "Get landmarks from ROI"),
]


@pytest.mark.parametrize("name, signature, docstring", SIGNATURES, ids=[s[0] for s in SIGNATURES])
def test_function_doc_is_rendered_signature_then_docstring(name, signature, docstring):
    assert getattr(zumra, name).__doc__ == "%s%s\n\n%s\n" % (name, signature, docstring)


class TestArgumentConversion:
    @pytest.mark.parametrize(
        "call",
        [
            lambda roi: zumra.add_classification(None, "color", "red", 0.5),
            lambda roi: zumra.add_detection(None, ZumraBBox(0, 0, 1, 1), "car", 0.5),
            lambda roi: zumra.add_detection(roi, None, "car", 0.5),
            lambda roi: zumra.add_detections(None, []),
            lambda roi: zumra.add_detections(roi, [detection(), None]),
            lambda roi: zumra.add_detections(roi, [detection(), ZumraClassification("color", "red", 0.5)]),
            lambda roi: zumra.add_detections(roi, [detection(), 3]),
            lambda roi: zumra.add_detections(roi, "not a list"),
            lambda roi: zumra.add_detections(roi, None),
            lambda roi: zumra.create_flattened_bbox(None, ZumraBBox(0, 0, 1, 1)),
            lambda roi: zumra.create_flattened_bbox(ZumraBBox(0, 0, 1, 1), None),
            lambda roi: zumra.flatten_zumra_roi(None, roi, zumra.ZUMRA_DETECTION),
            lambda roi: zumra.flatten_zumra_roi(roi, None, zumra.ZUMRA_DETECTION),
            lambda roi: zumra.flatten_zumra_roi(roi, roi, 2),
            lambda roi: zumra.add_detection(roi, ZumraBBox(0, 0, 1, 1), "car", 0.5, 1.0),
            lambda roi: zumra.add_classification(roi, "color", "red", 0.5, 2 ** 31),
            lambda roi: zumra.get_zumra_detections(None),
            lambda roi: zumra.get_zumra_detections(ZumraClassification("color", "red", 0.5)),
            lambda roi: zumra.has_classifications(roi),
            lambda roi: zumra.remove_classifications(None, "age"),
        ],
        ids=[
            "classification-roi-none", "detection-roi-none", "detection-bbox-none", "detections-roi-none",
            "detections-item-none", "detections-item-classification", "detections-item-int", "detections-str",
            "detections-none", "flattened-bbox-none", "flattened-parent-none", "flatten-roi-none",
            "flatten-parent-none", "flatten-plain-int", "class-id-float", "class-id-too-wide", "query-none",
            "query-not-a-roi", "has-classifications-without-type", "remove-roi-none",
        ],
    )
    def test_refused_arguments_raise_type_error_and_change_nothing(self, call):
        child = detection()
        roi = roi_with(child)
        with pytest.raises(TypeError):
            call(roi)
        assert roi.get_objects() == [child]
        assert box(child.get_scaling_bbox()) == (0.0, 0.0, 1.0, 1.0)

    def test_every_argument_can_be_passed_by_keyword(self):
        roi = ZumraROI(ZumraBBox(0, 0, 1, 1))
        added = zumra.add_detection(roi=roi, bbox=ZumraBBox(0, 0, 1, 1), label="car", confidence=0.5, class_id=3)
        zumra.add_classification(roi=added, type="color", label="red", confidence=0.5, class_id=4)
        zumra.add_detections(roi=roi, detections=[detection()])
        zumra.flatten_zumra_roi(roi=roi, parent_roi=roi, filter_type=zumra.ZUMRA_DETECTION)
        assert zumra.has_classifications(roi=added, classification_type="color")
        assert [c.get_class_id() for c in zumra.get_zumra_classifications(roi=added, classification_type="color")] == [4]
        zumra.remove_classifications(roi=added, classification_type="color")
        assert zumra.get_zumra_classifications(added) == []
        assert box(zumra.create_flattened_bbox(bbox=ZumraBBox(0, 0, 1, 1), parent_bbox=ZumraBBox(0, 0, 1, 1))) == (
            0.0, 0.0, 1.0, 1.0)
        assert [d.get_class_id() for d in zumra.get_zumra_detections(roi=roi)] == [3, -1]

    def test_subclass_of_roi_is_accepted_as_roi(self):
        class Frame(ZumraROI):
            pass

        frame = Frame(ZumraBBox(0, 0, 1, 1))
        added = zumra.add_detection(frame, ZumraBBox(0, 0, 1, 1), "car", 0.5)
        assert zumra.get_zumra_detections(frame) == [added]


class TestGeometry:
    @pytest.mark.parametrize(
        "bbox, parent, expected",
        [
            ((0.5, 0.5, 0.5, 0.5), (0.25, 0.25, 0.5, 0.5), (0.5, 0.5, 0.25, 0.25)),
            ((0.25, 0.5, 0.5, 0.25), (0.5, 0.0, 0.5, 0.5), (0.625, 0.25, 0.25, 0.125)),
            ((0.1, 0.2, 0.3, 0.4), (0.0, 0.0, 1.0, 1.0), (0.1, 0.2, 0.3, 0.4)),
        ],
    )
    def test_create_flattened_bbox(self, bbox, parent, expected):
        result = zumra.create_flattened_bbox(ZumraBBox(*bbox), ZumraBBox(*parent))
        assert box(result) == pytest.approx(expected, abs=0, rel=1e-7)

    def test_add_object_appends_unchanged_while_add_detection_composes_twice_and_add_detections_once(self):
        roi = ZumraROI(ZumraBBox(0.25, 0.5, 0.5, 0.25))
        roi.set_stream_id("cam0")
        appended = detection()
        roi.add_object(appended)
        added = zumra.add_detection(roi, ZumraBBox(0.1, 0.2, 0.3, 0.4), "car", 0.75)
        zumra.add_detections(roi, [detection(label="copied")])

        assert box(appended.get_scaling_bbox()) == (0.0, 0.0, 1.0, 1.0)
        assert appended.get_stream_id() == ""
        assert box(added.get_scaling_bbox()) == (0.375, 0.625, 0.25, 0.0625)
        assert added.get_stream_id() == "cam0"
        copy = roi.get_objects()[-1]
        assert copy.get_label() == "copied"
        assert box(copy.get_scaling_bbox()) == (0.25, 0.5, 0.5, 0.25)
        assert copy.get_stream_id() == "cam0"

    def test_add_detection_returns_the_roi_last_sub_object(self):
        roi = ZumraROI(ZumraBBox(0.25, 0.5, 0.5, 0.25))
        first = zumra.add_detection(roi, ZumraBBox(0.1, 0.2, 0.3, 0.4), "car", 0.75)
        second = zumra.add_detection(roi, ZumraBBox(0.1, 0.2, 0.3, 0.4), "bus", 0.5, class_id=7)
        assert type(first) is ZumraDetection
        assert (first.get_label(), first.get_confidence(), first.get_class_id()) == ("car", 0.75, -1)
        assert (second.get_label(), second.get_class_id()) == ("bus", 7)
        assert box(first.get_bbox()) == pytest.approx((0.1, 0.2, 0.3, 0.4))
        assert roi.get_objects()[-1] is second
        assert zumra.get_zumra_detections(roi) == [first, second]
        assert zumra.get_zumra_detections(roi)[0] is first


class TestConfidenceCheck:
    @pytest.mark.parametrize("confidence", [1.5, -0.1, float("inf")])
    @pytest.mark.parametrize(
        "add",
        [
            lambda roi, c: zumra.add_detection(roi, ZumraBBox(0, 0, 1, 1), "car", c),
            lambda roi, c: zumra.add_classification(roi, "color", "red", c),
        ],
        ids=["add_detection", "add_classification"],
    )
    def test_out_of_range_is_refused_and_nothing_added(self, add, confidence):
        child = detection()
        roi = roi_with(child)
        with pytest.raises(ValueError, match=r"^Number should be between 0\.0 to 1\.0\.$"):
            add(roi, confidence)
        assert roi.get_objects() == [child]

    @pytest.mark.parametrize("confidence", [0, 1, 0.0, 1.0])
    def test_bounds_are_accepted(self, confidence):
        roi = ZumraROI(ZumraBBox(0, 0, 1, 1))
        zumra.add_detection(roi, ZumraBBox(0, 0, 1, 1), "car", confidence)
        zumra.add_classification(roi, "color", "red", confidence)
        assert [o.get_confidence() for o in roi.get_objects()] == [confidence, confidence]

    def test_add_detections_rechecks_confidence_and_adds_nothing(self):
        import broken_objects

        roi = ZumraROI(ZumraBBox(0, 0, 1, 1))
        with pytest.raises(ValueError, match=r"^Number should be between 0\.0 to 1\.0\.$"):
            zumra.add_detections(roi, [detection(), broken_objects.forged_detection(1.5)])
        assert roi.get_objects() == []


class TestAddDetections:
    @pytest.mark.parametrize("container", [list, tuple])
    def test_adds_copies_in_order_and_leaves_the_given_detections_alone(self, container):
        roi = ZumraROI(ZumraBBox(0, 0, 1, 1))
        given = [detection("car", 0.25, 1), detection("bus", 0.75, 2)]
        zumra.add_detections(roi, container(given))

        added = roi.get_objects()
        assert [(d.get_label(), d.get_confidence(), d.get_class_id()) for d in added] == [
            ("car", 0.25, 1), ("bus", 0.75, 2)]
        assert all(type(d) is ZumraDetection for d in added)
        assert not any(a is g for a in added for g in given)
        assert {repr(a) for a in added}.isdisjoint(repr(g) for g in given)
        # the caller's detections are copied, not moved from
        assert [(g.get_label(), g.get_confidence(), g.get_class_id()) for g in given] == [
            ("car", 0.25, 1), ("bus", 0.75, 2)]
        assert zumra.get_zumra_detections(roi) == added

    def test_copies_share_sub_objects_but_not_later_changes(self):
        shared_child = ZumraClassification("color", "red", 0.5)
        source = detection()
        source.add_object(shared_child)
        roi = ZumraROI(ZumraBBox(0, 0, 1, 1))
        zumra.add_detections(roi, [source])
        copy = roi.get_objects()[0]
        assert copy.get_objects() == [shared_child] and copy.get_objects()[0] is shared_child
        copy.add_object(ZumraUniqueID(7))
        assert source.get_objects() == [shared_child]

    def test_empty_sequence_adds_nothing(self):
        roi = ZumraROI(ZumraBBox(0, 0, 1, 1))
        zumra.add_detections(roi, [])
        assert roi.get_objects() == []

    def test_python_subclass_arrives_as_plain_detection(self):
        roi = ZumraROI(ZumraBBox(0, 0, 1, 1))
        zumra.add_detections(roi, [DetectionAnsweringClassification(ZumraBBox(0, 0, 1, 1), "car", 0.5)])
        (copy,) = roi.get_objects()
        assert type(copy) is ZumraDetection
        assert copy.get_type() == zumra.ZUMRA_DETECTION
        assert len(zumra.get_zumra_detections(roi)) == 1


class LazyView:
    """A view over raw detector output: each access makes a new item, which only the caller holds."""

    def __init__(self, make, length=2):
        self.make, self.length = make, length

    def __len__(self):
        return self.length

    def __getitem__(self, index):
        if index >= self.length:
            raise IndexError(index)
        return self.make(index)


class TestAddDetectionsFromALazySequence:
    # In a fresh interpreter: reading a dropped item's native object crashed it.
    @pytest.mark.parametrize("item_class", ["zumra.ZumraDetection", "Subclass"])
    def test_items_made_on_access_are_copied_exactly(self, item_class):
        code = textwrap.dedent(
            """
            import zumra
            from test_common_functions import LazyView

            class Subclass(zumra.ZumraDetection):
                pass

            def label(index):
                return "label-%d-" % index + "x" * 40

            def make(index):
                return {item_class}(zumra.ZumraBBox(0.1 * index, 0.2, 0.3, 0.4), label(index), 0.5)

            for _ in range(300):
                roi = zumra.ZumraROI(zumra.ZumraBBox(0, 0, 1, 1))
                zumra.add_detections(roi, LazyView(make))
                copies = roi.get_objects()
                assert [type(d) for d in copies] == [zumra.ZumraDetection] * 2, copies
                assert [d.get_label() for d in copies] == [label(0), label(1)], [d.get_label() for d in copies]
                assert [d.get_bbox().xmin() for d in copies] == [0.0, zumra.ZumraBBox(0.1, 0, 0, 0).xmin()]
            print("copied")
            """
        ).format(item_class=item_class)
        result = run_python(this_python(), code, path=(MODULE_DIR, pathlib.Path(__file__).parent))
        assert result.returncode == 0, result.stderr
        assert result.stdout == "copied\n"

    @pytest.mark.parametrize(
        "second", [None, ZumraClassification("color", "red", 0.5), 3], ids=["none", "classification", "int"])
    def test_an_item_that_is_no_detection_is_refused_before_anything_is_added(self, second):
        roi = ZumraROI(ZumraBBox(0, 0, 1, 1))
        with pytest.raises(TypeError, match="^add_detections\\(\\): incompatible function arguments"):
            zumra.add_detections(roi, LazyView(lambda index: detection() if index == 0 else second))
        assert roi.get_objects() == []


def test_add_classification_appends_with_default_class_id_and_touches_no_geometry():
    roi = ZumraROI(ZumraBBox(0.25, 0.5, 0.5, 0.25))
    roi.set_stream_id("cam0")
    first = detection()
    roi.add_object(first)
    zumra.add_classification(roi, "color", "red", 0.5)
    zumra.add_classification(roi, "color", "blue", 0.25, 3)
    objects = roi.get_objects()
    assert objects[0] is first
    assert [(c.get_classification_type(), c.get_label(), c.get_class_id()) for c in objects[1:]] == [
        ("color", "red", -1), ("color", "blue", 3)]
    assert box(roi.get_bbox()) == (0.25, 0.5, 0.5, 0.25) and roi.get_stream_id() == "cam0"
    assert box(first.get_scaling_bbox()) == (0.0, 0.0, 1.0, 1.0)


class TestQueries:
    @pytest.fixture
    def frame(self):
        """The worked example: D1, T1, C1 (age), D2, U1 (tracking), U2 (global)."""
        objects = dict(
            D1=detection("person"),
            T1=ZumraTileROI(ZumraBBox(0, 0, 0.5, 0.5), 0, 0.1, 0.1, 0, zumra.SINGLE_SCALE),
            C1=ZumraClassification("age", "adult", 0.5),
            D2=detection("car"),
            U1=ZumraUniqueID(1, zumra.TRACKING_ID),
            U2=ZumraUniqueID(2, zumra.GLOBAL_ID),
        )
        return roi_with(*objects.values()), objects

    @pytest.mark.parametrize(
        "query, expected",
        [
            (zumra.get_zumra_detections, ["D1", "D2"]),
            (zumra.get_zumra_tiles, ["T1"]),
            (zumra.get_zumra_unique_id, ["U1", "U2"]),
            (zumra.get_zumra_track_id, ["U1"]),
            (zumra.get_zumra_global_id, ["U2"]),
            (zumra.get_zumra_roi_instances, ["D1", "T1", "D2"]),
            (zumra.get_zumra_landmarks, []),
            (zumra.get_zumra_classifications, ["C1"]),
        ],
        ids=lambda value: getattr(value, "__name__", None),
    )
    def test_worked_example_gives_the_very_sub_objects(self, frame, query, expected):
        roi, objects = frame
        result = query(roi)
        assert type(result) is list
        assert len(result) == len(expected)
        assert all(got is objects[name] for got, name in zip(result, expected))

    def test_sub_objects_without_python_object_come_back_as_their_most_derived_class(self):
        roi = roi_with(detection(), ZumraTileROI(ZumraBBox(0, 0, 1, 1), 0, 0.0, 0.0, 0, zumra.SINGLE_SCALE),
                       ZumraClassification("age", "adult", 0.5), ZumraUniqueID(4))
        assert [type(o) for o in zumra.get_zumra_roi_instances(roi)] == [ZumraDetection, ZumraTileROI]
        assert [type(o) for o in zumra.get_zumra_classifications(roi)] == [ZumraClassification]
        assert [type(o) for o in zumra.get_zumra_unique_id(roi)] == [ZumraUniqueID]

    @pytest.mark.parametrize(
        "classification_type, expected",
        [(None, ["age", "age", "Age", "age ", "ag", ""]), ("", ["age", "age", "Age", "age ", "ag", ""]),
         ("age", ["age", "age"]), ("Age", ["Age"]), ("ag", ["ag"]), ("gender", [])],
        ids=["no-type", "empty", "age", "case", "prefix", "absent"],
    )
    def test_classifications_by_exact_type(self, classification_type, expected):
        age = ZumraClassification("age", "adult", 0.5)
        others = [ZumraClassification(t, "x", 0.5) for t in ("Age", "age ", "ag", "")]
        roi = roi_with(age, detection(), age, *others)
        if classification_type is None:
            result = zumra.get_zumra_classifications(roi)
        else:
            result = zumra.get_zumra_classifications(roi, classification_type)
        assert [c.get_classification_type() for c in result] == expected
        if expected[:2] == ["age", "age"]:
            assert result[0] is age and result[1] is age

    @pytest.mark.parametrize(
        "types, asked, expected",
        [(["age"], "age", True), (["age"], "Age", False), (["age", "gender"], "gender", True),
         (["age"], "", False), ([""], "", True), ([], "age", False), ([], "", False)],
    )
    def test_has_classifications(self, types, asked, expected):
        roi = roi_with(detection(), *[ZumraClassification(t, "x", 0.5) for t in types])
        assert zumra.has_classifications(roi, asked) is expected

    @pytest.mark.parametrize(
        "query",
        [zumra.get_zumra_detections, zumra.get_zumra_tiles, zumra.get_zumra_roi_instances,
         zumra.get_zumra_classifications, zumra.get_zumra_unique_id, zumra.get_zumra_track_id,
         zumra.get_zumra_global_id, zumra.get_zumra_landmarks],
        ids=lambda query: query.__name__,
    )
    def test_empty_roi_gives_empty_lists(self, query):
        assert query(ZumraROI(ZumraBBox(0, 0, 1, 1))) == []

    def test_sub_objects_of_sub_objects_are_not_returned(self):
        outer = detection("outer")
        outer.add_object(detection("inner"))
        outer.add_object(ZumraClassification("age", "adult", 0.5))
        roi = roi_with(outer)
        assert [d.get_label() for d in zumra.get_zumra_detections(roi)] == ["outer"]
        assert zumra.get_zumra_classifications(roi) == []

    def test_later_query_sees_changes_made_through_an_earlier_result(self):
        roi = roi_with(detection())
        (first,) = zumra.get_zumra_detections(roi)
        zumra.add_classification(first, "color", "red", 0.5)
        (again,) = zumra.get_zumra_detections(roi)
        assert again is first
        assert [c.get_label() for c in zumra.get_zumra_classifications(again)] == ["red"]

    def test_object_answering_a_kind_its_class_lacks_gives_none(self):
        impostor = AnswersDetection()
        real = detection()
        roi = roi_with(real, impostor, detection())
        result = zumra.get_zumra_detections(roi)
        assert len(result) == 3
        assert result[0] is real and result[1] is None and type(result[2]) is ZumraDetection
        assert impostor not in zumra.get_zumra_roi_instances(roi)
        assert len(zumra.get_zumra_roi_instances(roi)) == 2

    def test_detection_answering_classification(self):
        odd = DetectionAnsweringClassification(ZumraBBox(0, 0, 1, 1), "car", 0.5)
        age = ZumraClassification("age", "adult", 0.5)
        roi = roi_with(odd, age)
        assert zumra.get_zumra_detections(roi) == []
        assert zumra.get_zumra_roi_instances(roi)[0] is odd
        assert zumra.get_zumra_classifications(roi) == [None, age]
        assert zumra.get_zumra_classifications(roi, "age") == [age]
        assert zumra.has_classifications(roi, "age")
        zumra.remove_classifications(roi, "age")
        assert roi.get_objects() == [odd]

    def test_error_raised_by_a_get_type_override_passes_through(self):
        class Broken(ZumraDetection):
            def get_type(self):
                raise KeyError("no kind")

        broken = Broken(ZumraBBox(0, 0, 1, 1), "car", 0.5)  # the override lives only while this does
        roi = roi_with(detection(), broken)
        with pytest.raises(KeyError, match="no kind"):
            zumra.get_zumra_detections(roi)
        with pytest.raises(KeyError, match="no kind"):
            zumra.flatten_zumra_roi(roi, ZumraROI(ZumraBBox(0, 0, 1, 1)), zumra.ZUMRA_DETECTION)


class TestFlatten:
    def test_matching_sub_regions_move_in_order_and_the_rest_stay(self):
        a, b, e = detection("A"), detection("B"), detection("E")
        c1 = ZumraClassification("age", "adult", 0.5)
        roi = roi_with(a, c1, b, e)
        existing = ZumraUniqueID(9)
        parent = roi_with(existing)
        zumra.flatten_zumra_roi(roi, parent, zumra.ZUMRA_DETECTION)
        assert roi.get_objects() == [c1]
        moved = parent.get_objects()
        assert moved[0] is existing and moved[1] is a and moved[2] is b and moved[3] is e

    def test_tile_detection_box_is_re_expressed_in_the_frame(self):
        frame = ZumraROI(ZumraBBox(0, 0, 1, 1))
        frame.set_stream_id("cam0")
        tile = ZumraTileROI(ZumraBBox(0.5, 0, 0.5, 0.5), 1, 0.0, 0.0, 0, zumra.MULTI_SCALE)
        found = detection(bbox=(0.25, 0.5, 0.5, 0.25))
        found.add_object(ZumraClassification("color", "red", 0.5))
        tile.add_object(found)
        frame.add_object(tile)
        zumra.flatten_zumra_roi(tile, frame, zumra.ZUMRA_DETECTION)
        assert tile.get_objects() == []
        assert frame.get_objects()[-1] is found
        assert box(found.get_bbox()) == (0.625, 0.25, 0.25, 0.125)
        assert box(found.get_scaling_bbox()) == (0.0, 0.0, 1.0, 1.0)
        assert found.get_stream_id() == "cam0"
        assert [c.get_label() for c in zumra.get_zumra_classifications(found)] == ["red"]

    def test_parent_box_is_composed_onto_the_moved_scaling_box(self):
        roi = roi_with(detection(bbox=(0.5, 0.5, 0.5, 0.5)), bbox=(0.0, 0.0, 0.5, 0.5))
        parent = ZumraROI(ZumraBBox(0.5, 0.5, 0.5, 0.5))
        zumra.flatten_zumra_roi(roi, parent, zumra.ZUMRA_DETECTION)
        (moved,) = parent.get_objects()
        assert box(moved.get_bbox()) == (0.25, 0.25, 0.25, 0.25)
        assert box(moved.get_scaling_bbox()) == (0.5, 0.5, 0.5, 0.5)

    @pytest.mark.parametrize("kind", [zumra.ZUMRA_LANDMARKS, zumra.ZUMRA_CLASSIFICATION])
    def test_kind_without_movable_regions_changes_nothing(self, kind):
        objects = [detection(), ZumraClassification("age", "adult", 0.5), ZumraUniqueID(3)]
        roi = roi_with(*objects)
        parent = ZumraROI(ZumraBBox(0, 0, 1, 1))
        zumra.flatten_zumra_roi(roi, parent, kind)
        assert roi.get_objects() == objects
        assert parent.get_objects() == []

    def test_flattening_into_itself_moves_each_match_to_the_end_once(self):
        a, b = detection("A", bbox=(0.5, 0.5, 0.5, 0.5)), detection("B", bbox=(0.5, 0.5, 0.5, 0.5))
        c1 = ZumraClassification("age", "adult", 0.5)
        roi = roi_with(a, c1, b, bbox=(0.0, 0.0, 0.5, 0.5))
        zumra.flatten_zumra_roi(roi, roi, zumra.ZUMRA_DETECTION)
        assert roi.get_objects() == [c1, a, b]
        assert box(a.get_bbox()) == box(b.get_bbox()) == (0.25, 0.25, 0.25, 0.25)

    def test_kind_answered_by_a_python_override_counts(self):
        class Marked(ZumraROI):
            def get_type(self):
                return zumra.ZUMRA_DETECTION

        marked, plain, impostor = Marked(ZumraBBox(0, 0, 1, 1)), ZumraROI(ZumraBBox(0, 0, 1, 1)), AnswersDetection()
        roi = roi_with(marked, plain, impostor)
        parent = ZumraROI(ZumraBBox(0, 0, 1, 1))
        zumra.flatten_zumra_roi(roi, parent, zumra.ZUMRA_DETECTION)
        assert parent.get_objects() == [marked]
        assert roi.get_objects() == [plain, impostor]


class RunsCodeBeforeAnswering(ZumraDetection):
    """Answers ZUMRA_DETECTION after running its `before_answering`, as any override may run code."""

    def get_type(self):
        self.before_answering()
        return zumra.ZUMRA_DETECTION


class TestFlattenWhileTheListChanges:
    """The list [X, a, D, E] with classifications X, D, E; only a moves."""

    @staticmethod
    def frame():
        entries = {name: ZumraClassification(name, name, 0.5) for name in "XDE"}
        entries["a"] = RunsCodeBeforeAnswering(ZumraBBox(0, 0, 1, 1), "a", 0.5)
        return roi_with(*(entries[name] for name in "XaDE")), entries

    @staticmethod
    def expect(roi, parent, entries, kept, into_itself):
        """kept: what stays in roi, in order; a stands at the end of parent's list exactly once."""
        if into_itself:
            assert roi.get_objects() == [entries[name] for name in kept + "a"]
        else:
            assert roi.get_objects() == [entries[name] for name in kept]
            assert parent.get_objects() == [entries["a"]]

    @pytest.mark.parametrize("into_itself", [False, True], ids=["into-parent", "into-itself"])
    @pytest.mark.parametrize("removed, kept", [("X", "DE"), ("a", "XDE"), ("E", "XD")])
    def test_an_override_that_removes_an_entry_costs_no_other_one(self, removed, kept, into_itself):
        roi, entries = self.frame()
        parent = roi if into_itself else ZumraROI(ZumraBBox(0, 0, 1, 1))
        entries["a"].before_answering = lambda: roi.remove_object(entries[removed])
        zumra.flatten_zumra_roi(roi, parent, zumra.ZUMRA_DETECTION)
        self.expect(roi, parent, entries, kept, into_itself)

    @pytest.mark.parametrize("into_itself", [False, True], ids=["into-parent", "into-itself"])
    def test_an_entry_removed_by_another_thread_during_an_override_costs_no_other_one(self, into_itself):
        for _ in range(50):
            roi, entries = self.frame()
            parent = roi if into_itself else ZumraROI(ZumraBBox(0, 0, 1, 1))
            asked, removed = threading.Event(), threading.Event()

            def wait_for_the_removal():  # innocent Python work while the other thread edits
                asked.set()
                removed.wait(10)

            def remove_x():
                if asked.wait(10):
                    roi.remove_object(entries["X"])
                removed.set()

            entries["a"].before_answering = wait_for_the_removal
            other = threading.Thread(target=remove_x)
            other.start()
            zumra.flatten_zumra_roi(roi, parent, zumra.ZUMRA_DETECTION)
            other.join(10)
            assert not other.is_alive() and asked.is_set()
            self.expect(roi, parent, entries, "DE", into_itself)


class TestRemoveClassifications:
    @pytest.mark.parametrize(
        "removed_type, kept",
        [("age", ["det", "gender", "Age", ""]), ("", ["det", "age", "gender", "age", "Age"]),
         ("absent", ["det", "age", "gender", "age", "Age", ""])],
    )
    def test_removes_exact_matches_and_keeps_the_order_of_the_rest(self, removed_type, kept):
        age = ZumraClassification("age", "adult", 0.5)
        roi = roi_with(detection("det"), age, ZumraClassification("gender", "x", 0.5), age,
                       ZumraClassification("Age", "x", 0.5), ZumraClassification("", "x", 0.5))
        zumra.remove_classifications(roi, removed_type)
        remaining = [o.get_label() if isinstance(o, ZumraDetection) else o.get_classification_type()
                     for o in roi.get_objects()]
        assert remaining == kept
