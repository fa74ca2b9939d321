"""__init__ and __setstate__ run only on an instance without a native object. When Python code that
their own arguments or state run (a __float__, an __index__, the iteration of a state's
sub-objects) initialises that very instance first, the outer call raises TypeError, and the
instance keeps the one native object of the inner call: its methods and the lookups of its object
agree, and releasing it is clean."""
import json
import pathlib
import sys

import pytest

import construction_cases
import zumra
from conftest import MODULE_DIR, TEST_MODULE_DIR
from helpers import run_python
from rendered_signatures import rendered_overloads
from uninitialised_calls import module_classes

TESTS_DIR = pathlib.Path(__file__).resolve().parent


def already_initialized(cls):
    name = cls.__name__ if cls.__module__ != "zumra" else "zumra." + cls.__name__
    return name + " object is already initialized: another __init__ or __setstate__ call gave it its native object" \
                  " while this one ran"


# --- the reported cases, each in a fresh interpreter that must exit cleanly -------------------

PRELUDE = """
import json
import zumra
from trampoline_probe import native_class_name

UNIT = zumra.ZumraBBox(0.0, 0.0, 1.0, 1.0)


def outcome(call):
    try:
        call()
    except TypeError as error:
        return str(error)
    return None


def found_again(obj):
    parent = zumra.ZumraROI(UNIT)
    parent.add_object(obj)
    (found,) = parent.get_objects()
    return found is obj and repr(found) == repr(obj)
"""

REPRODUCERS = {
    "an argument's __float__ initialises the point": (
        """
point = zumra.ZumraPoint.__new__(zumra.ZumraPoint)

class Reenters:
    def __float__(self):
        zumra.ZumraPoint.__init__(point, 1, 2, 0.5)
        return 3.0

error = outcome(lambda: zumra.ZumraPoint.__init__(point, Reenters(), 0, 0.5))
report = [error, [point.x(), point.y(), point.confidence()], repr(point) != "<zumra.ZumraPoint(0)>"]
""",
        [already_initialized(zumra.ZumraPoint), [1.0, 2.0, 0.5], True],
    ),
    "the sub-objects of a ROI state restore the ROI": (
        """
roi = zumra.ZumraROI.__new__(zumra.ZumraROI)

def sub_objects():
    zumra.ZumraROI.__setstate__(roi, (UNIT, zumra.ZumraBBox(0.5, 0.5, 0.25, 0.25), [], []))
    yield zumra.ZumraClassification("color", 1, "red", 0.5)

error = outcome(lambda: zumra.ZumraROI.__setstate__(roi, (UNIT, UNIT, sub_objects(), [])))
report = [error, roi.get_bbox().xmin(), len(roi.get_objects()), found_again(roi)]
""",
        [already_initialized(zumra.ZumraROI), 0.5, 0, True],
    ),
    "a subclass __init__ has its argument initialise itself": (
        """
class Detection(zumra.ZumraDetection):
    kept = []

    def __init__(self):
        Detection.kept.append(self)
        super().__init__(UNIT, "outer", Reenters(self))

class Reenters:
    def __init__(self, target):
        self.target = target

    def __float__(self):
        zumra.ZumraDetection.__init__(self.target, UNIT, "inner", 0.25)
        return 0.75

error = outcome(Detection)
detection = Detection.kept.pop()
report = [error, detection.get_label(), detection.get_confidence(), native_class_name(detection),
          found_again(detection)]
""",
        [already_initialized(zumra.ZumraDetection).replace("zumra.ZumraDetection", "Detection"), "inner", 0.25,
         "__ZumraDetectionGlue", True],
    ),
    "a subclass __init__ restores itself from a state that initialises it": (
        """
class Point(zumra.ZumraPoint):
    kept = []

    def __init__(self):
        Point.kept.append(self)
        self.__setstate__((Reenters(self), 0.0, 0.5))

class Reenters:
    def __init__(self, target):
        self.target = target

    def __float__(self):
        zumra.ZumraPoint.__init__(self.target, 1, 2, 0.25)
        return 3.0

error = outcome(Point)
point = Point.kept.pop()
report = [error, [point.x(), point.y(), point.confidence()]]
""",
        [already_initialized(zumra.ZumraPoint).replace("zumra.ZumraPoint", "Point"), [1.0, 2.0, 0.25]],
    ),
    "an overload's argument initialises the instance before a later overload is tried": (
        # The first overload takes the argument and then refuses mode="bad"; the second one is
        # tried next and refuses the keyword, so no overload is called.
        """
unique_id = zumra.ZumraUniqueID.__new__(zumra.ZumraUniqueID)

class Reenters:
    def __index__(self):
        zumra.ZumraUniqueID.__init__(unique_id, 5)
        return 3

error = outcome(lambda: zumra.ZumraUniqueID.__init__(unique_id, Reenters(), mode="bad"))
report = [error.splitlines()[0], unique_id.get_id(), found_again(unique_id)]
""",
        ["__init__(): incompatible constructor arguments. The following argument types are supported:", 5, True],
    ),
    "the data of a tensor initialises the tensor": (
        """
import numpy as np

tensor = zumra.ZumraTensor.__new__(zumra.ZumraTensor)

class Data:
    def __array__(self, dtype=None):
        zumra.ZumraTensor.__init__(tensor, np.arange(4, dtype=np.uint8), "inner", 1, 2, 2, 0.0, 1.0, 0)
        return np.zeros(4, dtype=np.uint8)

error = outcome(lambda: zumra.ZumraTensor.__init__(tensor, Data(), "outer", 1, 2, 2, 0.0, 1.0, 0))
region = zumra.ZumraROI(UNIT)
region.add_tensor(tensor)
report = [error, tensor.name(), tensor.get(0, 1, 1), region.get_tensor("inner") is tensor]
""",
        [already_initialized(zumra.ZumraTensor), "inner", 3, True],
    ),
}


@pytest.mark.parametrize("case", REPRODUCERS)
def test_the_outer_call_is_refused_and_the_inner_object_stays(case):
    code, expected = REPRODUCERS[case]
    script = PRELUDE + code + "print(json.dumps(report))\n"
    result = run_python(sys.executable, script, path=(MODULE_DIR, TEST_MODULE_DIR))
    assert result.returncode == 0, result.stderr
    assert result.stderr == ""
    assert json.loads(result.stdout) == expected



# --- every constructor and every restore --------------------------------------------------

TABLES = [("__init__", construction_cases.CONSTRUCTORS), ("__setstate__", construction_cases.RESTORES)]
CALLS = [(method,) + entry for method, table in TABLES for entry in table]
CALL_IDS = [construction_cases.case_id(cls, method, inner) for method, cls, inner, *_ in CALLS]


def test_the_tables_hold_every_init_overload_and_every_setstate():
    classes = module_classes() + construction_cases.ENUMS
    for method, table in TABLES:
        listed = sorted(construction_cases.case_id(cls, method, inner) for cls, inner, *_ in table)
        defined = sorted(construction_cases.case_id(cls, method, names) for cls in classes if method in vars(cls)
                         for names, _ in rendered_overloads(vars(cls)[method]))
        assert listed == defined


@pytest.mark.parametrize("method, cls, inner, outer, probe, position", CALLS, ids=CALL_IDS)
def test_a_blank_instance_gets_its_object_and_a_second_call_changes_nothing(method, cls, inner, outer, probe,
                                                                         position):
    obj = construction_cases.built(cls, method, inner)
    expected = construction_cases.probed(probe, construction_cases.built(cls, method, inner))
    assert construction_cases.probed(probe, obj) == expected
    before = repr(obj)
    assert getattr(cls, method)(obj, *(outer if method == "__init__" else (outer,))) is None
    assert construction_cases.probed(probe, obj) == expected
    assert repr(obj) == before


@pytest.fixture(scope="module")
def reentered_outcomes():
    """Runs every re-entered call once, each in its own forked child of one fresh interpreter."""
    script = pathlib.Path(construction_cases.__file__).read_text()
    result = run_python(sys.executable, script, path=(MODULE_DIR, TESTS_DIR))
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout)


REENTERED = construction_cases.reentered_cases()


@pytest.mark.parametrize("case", sorted(REENTERED))
def test_a_reentered_call_is_refused_and_the_inner_object_stays(reentered_outcomes, case):
    cls = REENTERED[case][0]
    found = True if issubclass(cls, (zumra.ZumraObject, zumra.ZumraTensor)) else None
    assert reentered_outcomes[case] == {"returned": repr((already_initialized(cls), True, found))}
