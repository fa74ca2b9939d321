"""A Python-subclass object is never revived while it dies: clearing its attributes may run code
that lets other threads in, or that looks the object up itself, while it still stands for its
native object. Lookups in that window get a fresh object of the registered class, and get_type
answers natively. Each case runs in a fresh interpreter, since the fault ended the process."""
import textwrap

import pytest

from helpers import run_python, this_python

COMMON = """
import sys, threading, time, zumra

BOX = zumra.ZumraBBox(0.1, 0.2, 0.3, 0.4)
R = zumra.ZumraROI(zumra.ZumraBBox(0.0, 0.0, 1.0, 1.0))
ROUNDS = 20

class Resource:
    # Lets other threads in while the object that holds it dies, as any I/O does.
    def __del__(self):
        time.sleep(0.05)

class D(zumra.ZumraDetection):
    pass

class Overriding(zumra.ZumraDetection):
    def get_type(self):
        return zumra.ZUMRA_DETECTION

def in_a_loop(call):
    stop = threading.Event()
    seen = []
    def loop():
        while not stop.is_set():
            seen.append(len(call()))
    thread = threading.Thread(target=loop)
    thread.start()
    return stop, thread, seen

def add_and_drop(cls, **attributes):
    for _ in range(ROUNDS):
        d = cls(BOX, "a", 0.5)
        for name, value in attributes.items():
            setattr(d, name, value())
        R.add_object(d)
        del d

def check_the_roi():
    objects = R.get_objects()
    assert len(objects) == ROUNDS
    assert {type(obj) for obj in objects} == {zumra.ZumraDetection}
    assert [obj.get_label() for obj in objects] == ["a"] * ROUNDS
    assert len(zumra.get_zumra_detections(R)) == ROUNDS
"""

CASES = {
    "another thread lists the ROI's objects": """
        stop, thread, seen = in_a_loop(R.get_objects)
        add_and_drop(D, res=Resource)
        stop.set(); thread.join()
        assert seen
        check_the_roi()
    """,
    "another thread runs a typed query over overrides": """
        stop, thread, seen = in_a_loop(lambda: zumra.get_zumra_detections(R))
        add_and_drop(Overriding, res=Resource)
        stop.set(); thread.join()
        assert seen
        check_the_roi()
    """,
    # The dying object's get_type override would answer a classification: the query, made while
    # its Python part is being cleared, gets the native answer and a plain detection.
    "the attribute's own finaliser queries the ROI": """
        found = []
        class Querying:
            def __del__(self):
                found.append([type(d) for d in zumra.get_zumra_detections(R)])
        class Classifying(zumra.ZumraDetection):
            def get_type(self):
                return zumra.ZUMRA_CLASSIFICATION
        add_and_drop(Classifying, res=Querying)
        assert found == [[zumra.ZumraDetection] * (n + 1) for n in range(ROUNDS)]
        check_the_roi()
    """,
}


@pytest.mark.parametrize("code", CASES.values(), ids=CASES.keys())
@pytest.mark.parametrize("run", range(3))
def test_a_dying_python_object_is_never_handed_out_again(code, run):
    result = run_python(this_python(), COMMON + textwrap.dedent(code) + "\nprint('done')\n")
    assert (result.returncode, result.stdout, result.stderr) == (0, "done\n", "")
