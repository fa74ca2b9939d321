"""Small helpers shared by the Python tests."""
import os
import pathlib
import subprocess
import sys

from conftest import MODULE_DIR


def pyenv_python(version):
    """The newest pyenv interpreter of a major.minor version; the test fails if there is none."""
    root = pathlib.Path(subprocess.check_output(["pyenv", "root"], text=True).strip())
    candidates = sorted(
        (p for p in (root / "versions").glob(version + ".*") if p.name.split(".")[:2] == version.split(".")),
        key=lambda p: [int(part) for part in p.name.split(".") if part.isdigit()],
    )
    assert candidates, "Python %s is not installed under %s" % (version, root)
    return candidates[-1] / "bin" / ("python" + version)


def run_python(executable, code, path=(MODULE_DIR,), env=None):
    """Runs code in a fresh interpreter with the given directories first on sys.path."""
    full_env = dict(os.environ)
    full_env.update(env or {})
    full_env["PYTHONPATH"] = os.pathsep.join(str(p) for p in path)
    return subprocess.run([str(executable), "-c", code], capture_output=True, text=True, env=full_env, timeout=120)


def this_python():
    return sys.executable
