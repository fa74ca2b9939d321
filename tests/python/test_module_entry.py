"""The import check, the module body's failure handling, the order of what it registers, the enums and
the four builds."""
import builtins
import operator
import pathlib
import subprocess
import sys

import pytest

import zumra
from conftest import MODULE_DIR, TEST_MODULE_DIR
from helpers import BUILDS, pyenv_python, run_python
from test_common_functions import SIGNATURES as COMMON_FUNCTION_SIGNATURES

REPORT_IMPORT = """
import sys
try:
    import zumra
except ImportError as e:
    print(repr(str(e)))
    print(repr(sys.version))
    print(repr(e.__cause__))
    print("zumra" in sys.modules)
else:
    print("imported", zumra.__file__)
"""


def test_each_interpreter_imports_its_own_build():
    assert pathlib.Path(zumra.__file__).name == BUILDS["%d.%d" % sys.version_info[:2]]


@pytest.mark.builds(*BUILDS)
def test_all_four_builds_sit_in_one_directory_with_the_platform_run_path():
    for name in BUILDS.values():
        module = MODULE_DIR / name
        assert module.is_file(), module
        dynamic = subprocess.run(["readelf", "-d", str(module)], capture_output=True, text=True, check=True).stdout
        runpaths = [line for line in dynamic.splitlines() if "RUNPATH" in line or "RPATH" in line]
        assert len(runpaths) == 1 and runpaths[0].endswith("[$ORIGIN/../metadata:$ORIGIN/../tracking]"), runpaths


@pytest.mark.builds("3.12")
@pytest.mark.parametrize("version", ["3.11", "3.13"])
def test_other_interpreters_refuse_the_312_build(version):
    python312_lib = pyenv_python("3.12").parent.parent / "lib"
    result = run_python(pyenv_python(version), REPORT_IMPORT, env={"LD_LIBRARY_PATH": str(python312_lib)})
    assert result.returncode == 0, result.stderr
    message, runtime_version, cause, registered = [eval(line) for line in result.stdout.splitlines()]
    assert message == (
        "Python version mismatch: module was compiled for Python 3.12, "
        "but the interpreter version is incompatible: " + runtime_version + "."
    )
    assert runtime_version.startswith(version + ".")
    assert cause is None and registered is False


def test_binding_state_version_follows_the_interpreter():
    import binding_state

    expected = 5 if sys.version_info >= (3, 12) else 4
    assert binding_state.internals_version() == expected
    assert binding_state.sees_zumra_types()
    if expected == 4:
        # Version 4 keeps its state in builtins, under a name that carries the version.
        states = [name for name in vars(builtins) if name.startswith("__pybind11_internals_v")]
        assert states and all(name.startswith("__pybind11_internals_v4_") for name in states), states


@pytest.mark.parametrize(
    "fault, message, cause",
    [
        ("native", "registration went wrong", "None"),
        ("python", "initialization failed", "KeyError('missing piece')"),
    ],
)
def test_a_failing_module_body_becomes_an_import_error(fault, message, cause):
    result = run_python(sys.executable, REPORT_IMPORT, path=[TEST_MODULE_DIR / ("init_failure_" + fault)])
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert eval(lines[0]) == message
    assert lines[2] == cause
    assert lines[3] == "False"


def test_module_docstring():
    assert zumra.__doc__ == "ZUMRA postprocessing python extensions library"


ENUMS = {
    "zumra_object_t": [
        "ZUMRA_ROI", "ZUMRA_CLASSIFICATION", "ZUMRA_DETECTION", "ZUMRA_LANDMARKS", "ZUMRA_TILE",
        "ZUMRA_UNIQUE_ID", "ZUMRA_MATRIX", "ZUMRA_DEPTH_MASK", "ZUMRA_CLASS_MASK",
        "ZUMRA_CONF_CLASS_MASK", "ZUMRA_USER_META",
    ],
    "zumra_tiling_mode_t": ["SINGLE_SCALE", "MULTI_SCALE"],
    "zumra_unique_id_mode_t": ["TRACKING_ID", "GLOBAL_ID"],
}


# What the module body registers, in its order: the enums each followed by its exported values,
# the zumra_common functions, the classes, the access functions, the tracker classes.
REGISTERED = (
    [name for enum, values in ENUMS.items() for name in [enum] + values]
    + [name for name, _, _ in COMMON_FUNCTION_SIGNATURES]
    + [
        "ZumraPoint", "ZumraBBox", "ZumraObject", "ZumraMainObject", "ZumraROI", "ZumraTileROI", "ZumraDetection",
        "ZumraClassification", "ZumraLandmarks", "ZumraMask", "ZumraDepthMask", "ZumraClassMask",
        "ZumraConfClassMask", "ZumraMatrix", "ZumraUniqueID", "ZumraUserMeta", "ZumraTensor",
    ]
    + ["access_ZumraMainObject_from_desc", "access_ZumraROI_from_desc", "get_roi_from_buffer"]
    + ["ZumraTrackerParams", "ZumraTracker"]
)


def test_the_module_holds_its_registrations_in_order_between_the_import_attributes():
    # The import machinery sets the first five before the body runs and __file__ after it.
    before, after = ["__name__", "__doc__", "__package__", "__loader__", "__spec__"], ["__file__"]
    assert list(vars(zumra)) == before + REGISTERED + after


@pytest.mark.parametrize("name", [name for name, _, _ in COMMON_FUNCTION_SIGNATURES])
def test_no_zumra_common_function_is_left_as_its_placeholder(name):
    # The zumra_common functions' places are taken by None before the classes exist.
    function = getattr(zumra, name)
    assert callable(function) and not isinstance(function, type) and function.__doc__.startswith(name + "(")


@pytest.mark.parametrize("enum_name", sorted(ENUMS))
def test_enum_values_are_exported_as_the_same_objects(enum_name):
    enum = getattr(zumra, enum_name)
    assert list(enum.__members__) == ENUMS[enum_name]
    for value, name in enumerate(ENUMS[enum_name]):
        member = getattr(enum, name)
        assert getattr(zumra, name) is member
        assert int(member) == value and member == value and member != value + 1
        assert operator.index(member) == value
        assert member.name == name


@pytest.mark.parametrize("op", [operator.lt, operator.le, operator.gt, operator.ge, operator.add, operator.or_])
def test_enums_have_no_ordering_or_arithmetic(op):
    with pytest.raises(TypeError):
        op(zumra.ZUMRA_ROI, zumra.ZUMRA_DETECTION)
    with pytest.raises(TypeError):
        op(zumra.ZUMRA_ROI, 2)


def test_enums_of_different_kinds_compare_by_value():
    assert zumra.ZUMRA_CLASSIFICATION == zumra.MULTI_SCALE
    assert zumra.TRACKING_ID == 0 and zumra.MULTI_SCALE == 1
    assert zumra.ZUMRA_DETECTION == 2 and int(zumra.ZUMRA_USER_META) == 10
