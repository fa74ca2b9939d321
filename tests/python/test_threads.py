"""Python threads and pipeline threads sharing the module: the first tensors made on two threads at
once, before NumPy is imported, and native threads releasing arrays after a sub-interpreter has
existed. Each case runs in fresh interpreters, since the faults froze or corrupted the process."""
import textwrap

import pytest

from helpers import run_in_parallel

RUNS = 8


# Two probes on the two branches of a tee make their first tensors from the buffers' bytes at
# the same moment; nothing imports NumPy before them.
FIRST_TENSORS_IN_PROBES = """
    import sys

    import gi

    gi.require_version("Gst", "1.0")
    from gi.repository import Gst

    import zumra

    Gst.init(None)
    pipeline = Gst.parse_launch(
        "appsrc name=src ! tee name=t"
        " t. ! queue ! identity name=left ! fakesink"
        " t. ! queue ! identity name=right ! fakesink"
    )
    made = {"left": [], "right": []}

    def probe(name):
        def run(pad, info):
            data = list(info.get_buffer().extract_dup(0, 48))
            tensor = zumra.ZumraTensor(data, name, 1, 1, 48, 0.0, 1.0, 0)
            made[name].append(tensor.get(0, 0, 47))
            return Gst.PadProbeReturn.OK
        return run

    for name in made:
        pipeline.get_by_name(name).get_static_pad("src").add_probe(Gst.PadProbeType.BUFFER, probe(name))
    assert "numpy" not in sys.modules
    pipeline.set_state(Gst.State.PLAYING)
    source = pipeline.get_by_name("src")
    for index in range(3):
        source.emit("push-buffer", Gst.Buffer.new_wrapped(bytes(range(index, index + 48))))
    source.emit("end-of-stream")
    message = pipeline.get_bus().timed_pop_filtered(30 * Gst.SECOND, Gst.MessageType.EOS | Gst.MessageType.ERROR)
    assert message.type == Gst.MessageType.EOS
    pipeline.set_state(Gst.State.NULL)
    print(made)
"""

FIRST_TENSORS_ON_PYTHON_THREADS = """
    import sys
    import threading

    import zumra

    start = threading.Barrier(2)
    made = {}

    def make(name):
        start.wait()
        made[name] = zumra.ZumraTensor(list(range(48)), name, 1, 1, 48, 0.0, 1.0, 0).get(0, 0, 47)

    assert "numpy" not in sys.modules
    threads = [threading.Thread(target=make, args=(name,)) for name in ("left", "right")]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    print(dict(sorted(made.items())))
"""

FIRST_USES = {
    "two pad probes of a tee": (FIRST_TENSORS_IN_PROBES, "{'left': [47, 48, 49], 'right': [47, 48, 49]}\n"),
    "two Python threads": (FIRST_TENSORS_ON_PYTHON_THREADS, "{'left': 47, 'right': 47}\n"),
}


@pytest.mark.parametrize("code, expected", FIRST_USES.values(), ids=FIRST_USES.keys())
def test_first_tensors_made_on_two_threads_at_once_import_numpy_once_without_freezing(code, expected):
    # A run takes about a second; a frozen one is stopped after the bound.
    assert run_in_parallel(textwrap.dedent(code), runs=RUNS) == [(0, expected, "")] * RUNS


# Once a sub-interpreter has existed, four pipelines drop frames whose ROIs hold tensors over one
# array, while the main thread makes more tensors over it: every reference the streaming threads
# give back is counted exactly.
RELEASES_AFTER_A_SUB_INTERPRETER = """
    import sys

    import _xxsubinterpreters
    import gi
    import numpy as np

    gi.require_version("Gst", "1.0")
    from gi.repository import Gst

    import zumra

    _xxsubinterpreters.destroy(_xxsubinterpreters.create())
    Gst.init(None)
    PIPELINES, FRAMES, TENSORS = 4, 200, 50
    shared = np.arange(16, dtype=np.uint8)
    before = sys.getrefcount(shared)

    def frame():
        buffer = Gst.Buffer.new_wrapped(bytes(16))
        roi = zumra.get_roi_from_buffer(buffer)  # attached while the buffer is still writable
        for number in range(TENSORS):
            roi.add_tensor(zumra.ZumraTensor(shared, "t%d" % number, 1, 1, 16, 0.0, 1.0, 0))
        return buffer

    pipelines = [Gst.parse_launch("appsrc name=src ! queue ! fakesink") for _ in range(PIPELINES)]
    for pipeline in pipelines:
        pipeline.set_state(Gst.State.PLAYING)
    sources = [pipeline.get_by_name("src") for pipeline in pipelines]
    for _ in range(FRAMES):
        for source in sources:
            source.emit("push-buffer", frame())
    for source in sources:
        source.emit("end-of-stream")
    for pipeline in pipelines:
        message = pipeline.get_bus().timed_pop_filtered(30 * Gst.SECOND, Gst.MessageType.EOS | Gst.MessageType.ERROR)
        assert message.type == Gst.MessageType.EOS
        pipeline.set_state(Gst.State.NULL)
    print(sys.getrefcount(shared) - before)
"""


def test_native_threads_release_arrays_under_the_lock_after_a_sub_interpreter_existed():
    assert run_in_parallel(textwrap.dedent(RELEASES_AFTER_A_SUB_INTERPRETER), runs=4) == [(0, "0\n", "")] * 4
