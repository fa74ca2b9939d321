"""Small helpers shared by the Python tests."""
import os
import pathlib
import re
import subprocess
import sys
import time

from conftest import MODULE_DIR, TEST_MODULE_DIR, VENVS, setting

# The file name of each interpreter's build of the module.
BUILDS = {
    "3.8": "zumra.cpython-38-x86_64-linux-gnu.so",
    "3.9": "zumra.cpython-39-x86_64-linux-gnu.so",
    "3.10": "zumra.cpython-310-x86_64-linux-gnu.so",
    "3.12": "zumra.so",
}


def pyenv_python(version):
    """The newest pyenv interpreter of a major.minor version, as the scripts find it."""
    return pathlib.Path(setting("pyenv-python", version))


def venv_python(version):
    """The interpreter of the version's virtual environment, which the build of that version uses."""
    return VENVS / version / "bin" / "python"


def run_python(executable, code, path=(MODULE_DIR,), env=None):
    """Runs code in a fresh interpreter with the given directories first on sys.path."""
    full_env = module_env(path)
    full_env.update({name: value for name, value in (env or {}).items() if name != "PYTHONPATH"})
    return subprocess.run([str(executable), "-c", code], capture_output=True, text=True, env=full_env, timeout=120)


def this_python():
    return sys.executable


def module_env(path=(TEST_MODULE_DIR, MODULE_DIR)):
    """The environment of a child interpreter with the given directories first on sys.path: by
    default the module and the test-only modules."""
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(str(p) for p in path)
    return env


def run_in_parallel(code, args=(), runs=8, bound=40):
    """Runs code with args in `runs` fresh interpreters at once; returns (status, stdout, stderr)
    of each, status "hangs" for a run still going `bound` seconds after the start. Every child is
    gone when this returns, also when the test itself is stopped meanwhile."""
    children = []
    try:
        for _ in range(runs):
            children.append(
                subprocess.Popen(
                    [sys.executable, "-c", code, *args],
                    stdout=subprocess.PIPE,
                    stderr=subprocess.PIPE,
                    text=True,
                    env=module_env(),
                )
            )
        deadline = time.monotonic() + bound
        outcomes = []
        for child in children:
            try:
                stdout, stderr = child.communicate(timeout=max(0.0, deadline - time.monotonic()))
                outcomes.append((child.returncode, stdout, stderr))
            except subprocess.TimeoutExpired:
                child.kill()
                stdout, stderr = child.communicate()
                outcomes.append(("hangs", stdout, stderr))
        return outcomes
    finally:
        for child in children:
            child.kill()
            child.wait()


# What UBSan prints, in the sanitized build, when pybind11's dispatcher catches the forced unwind
# of a thread that CPython ends (pthread_exit) as abi::__forced_unwind&, the way it must be caught:
# that unwind carries no C++ object for the reference. No fault of the code under test.
FORCED_UNWIND_REPORT = re.compile(
    r"^\S*pybind11/pybind11\.h:\d+:\d+: runtime error: reference binding to null pointer of type"
    r" 'struct __forced_unwind'\n",
    re.MULTILINE,
)


def without_forced_unwind_reports(stderr):
    return FORCED_UNWIND_REPORT.sub("", stderr)
