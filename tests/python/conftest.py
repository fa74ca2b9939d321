"""Puts the build's modules first on the path. ZUMRA_BUILD_DIR names the build (default: build/main).

The interpreter list and the venv folder are the scripts' own (scripts/settings.sh, which honours
ZUMRA_PYTHON_VERSIONS and ZUMRA_VENVS). A test marked `builds(...)` needs the builds of those
interpreters; it is deselected when one of them is not in the list, and every deselection is
counted in the JUnit report for the scripts' closing line.
"""
import os
import pathlib
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD_DIR = pathlib.Path(os.environ.get("ZUMRA_BUILD_DIR", ROOT / "build" / "main")).resolve()
MODULE_DIR = BUILD_DIR / "python"
TEST_MODULE_DIR = BUILD_DIR / "test-modules"

for path in (TEST_MODULE_DIR, MODULE_DIR):
    sys.path.insert(0, str(path))


def setting(*query):
    """One of the scripts' settings, as scripts/settings.sh prints it."""
    result = subprocess.run(["bash", str(ROOT / "scripts" / "settings.sh"), *query], capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(result.stderr.strip())
    return result.stdout.strip()


PYTHON_VERSIONS = setting("python-versions").split()
VENVS = pathlib.Path(setting("venvs"))

DESELECTED = pytest.StashKey[int]()


def pytest_configure(config):
    config.stash[DESELECTED] = 0


def pytest_collection_modifyitems(config, items):
    def builds_exist(item):
        return all(version in PYTHON_VERSIONS for marker in item.iter_markers("builds") for version in marker.args)

    missing = [item for item in items if not builds_exist(item)]
    if missing:
        config.hook.pytest_deselected(items=missing)
        items[:] = [item for item in items if builds_exist(item)]


def pytest_deselected(items):
    # Also counts what -k, -m and --deselect leave out.
    if items:
        items[0].config.stash[DESELECTED] += len(items)


@pytest.fixture(scope="session", autouse=True)
def report_deselected(request, record_testsuite_property):
    record_testsuite_property("deselected", request.config.stash[DESELECTED])
