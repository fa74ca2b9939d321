"""Puts the build's modules first on the path. ZUMRA_BUILD_DIR names the build (default: build/main)."""
import os
import pathlib
import subprocess
import sys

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
