"""Leaving Python while native threads still let go of tensors made from NumPy arrays or ask
Python subclasses for their kind, or while Python threads are inside such calls: the process ends
promptly with Python's own status and flushed output."""
import selectors
import signal
import subprocess
import sys
import textwrap

import pytest

from conftest import MODULE_DIR, TEST_MODULE_DIR
from helpers import module_env, run_in_parallel, run_python, without_forced_unwind_reports

# Two pipelines still streaming when the script ends: every buffer carries a ROI whose detections
# hold tensors over NumPy arrays, so the streaming threads let go of those arrays while the
# interpreter exits. The file of frame lines is left open for the interpreter to flush.
STREAMING_SCRIPT = textwrap.dedent(
    """
    import sys
    import time

    import gi
    import numpy as np

    gi.require_version("Gst", "1.0")
    from gi.repository import Gst

    import zumra

    DETECTIONS, EVERY_NTH_HOLDS_A_TENSOR = 20, 4
    PIPELINE = (
        "appsrc name=src ! queue max-size-buffers=0 max-size-bytes=0 max-size-time=0"
        " ! identity sleep-time=300 ! fakesink"
    )

    def frame(index):
        buffer = Gst.Buffer.new_wrapped(bytes(16))
        roi = zumra.get_roi_from_buffer(buffer)  # attached while the buffer is still writable
        for number in range(DETECTIONS):
            box = zumra.ZumraBBox(0.04 * number, 0.5, 0.04, 0.1)
            detection = zumra.add_detection(roi, box, "car", 0.5)
            if number % EVERY_NTH_HOLDS_A_TENSOR == 0:
                data = np.full(64, index % 256, dtype=np.uint8)
                detection.add_tensor(zumra.ZumraTensor(data, "out", 4, 4, 4, 0.0, 1.0, 0))
        return buffer

    Gst.init(None)
    path, mode, frames = sys.argv[1:]
    interrupted = mode == "interrupt"
    lines = open(path, "w")
    pipelines = [Gst.parse_launch(PIPELINE) for _ in range(2)]
    sources = [pipeline.get_by_name("src") for pipeline in pipelines]
    # Paused, the frames wait at the sinks, so that all of them still stream when the interrupt comes.
    for pipeline in pipelines:
        pipeline.set_state(Gst.State.PAUSED if interrupted else Gst.State.PLAYING)
    for index in range(int(frames)):
        for number, source in enumerate(sources):
            source.emit("push-buffer", frame(index))
            lines.write("pipeline %d frame %d\\n" % (number, index))
    if interrupted:
        for pipeline in pipelines:
            pipeline.set_state(Gst.State.PLAYING)
        print("streaming", flush=True)
        # Short sleeps: the signal may land on a streaming thread, which wakes no sleep here.
        for _ in range(6000):  # a bound of a minute, should the interrupt never come
            time.sleep(0.01)
    """
)
FRAMES = 400
EXPECTED_LINES = "".join("pipeline %d frame %d\n" % (number, index) for index in range(FRAMES) for number in range(2))
# A run hits the moment when exit begins while a thread lets go of an array only now and then; the
# runs go in parallel.
RUNS = 12


def start_streaming(path, mode):
    return subprocess.Popen(
        [sys.executable, "-c", STREAMING_SCRIPT, str(path), mode, str(FRAMES)],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
        env=module_env(),
    )


def interrupt_each_when_streaming(children):
    """Sends SIGINT to each child as soon as it says that all its frames are pushed."""
    selector = selectors.DefaultSelector()
    for child in children:
        selector.register(child.stdout, selectors.EVENT_READ, child)
    while selector.get_map():
        ready = selector.select(timeout=60)  # a bound for a broken child, not a measurement
        assert ready, "a child never started streaming"
        for key, _ in ready:
            line = key.fileobj.readline()
            assert line == "streaming\n", (line, key.data.stderr.read())
            key.data.send_signal(signal.SIGINT)
            selector.unregister(key.fileobj)


# Ending the script, or an unhandled KeyboardInterrupt, which Python reports as death by SIGINT.
EXITS = {"return from the script": ("return", 0, None), "Ctrl-C": ("interrupt", -signal.SIGINT, "KeyboardInterrupt")}


@pytest.mark.parametrize("mode, status, last_error_line", EXITS.values(), ids=EXITS.keys())
def test_leaving_while_pipelines_drop_tensors_keeps_python_exit_status_and_output(
    tmp_path, mode, status, last_error_line
):
    paths = [tmp_path / ("frames-%d.txt" % run) for run in range(RUNS)]
    children = [start_streaming(path, mode) for path in paths]
    try:
        if mode == "interrupt":
            interrupt_each_when_streaming(children)
        outcomes = [child.communicate(timeout=120) for child in children]
    finally:
        for child in children:
            child.kill()
            child.wait()

    failures = []
    for run, (child, path, (_, stderr)) in enumerate(zip(children, paths, outcomes)):
        written = path.read_text()
        error_lines = stderr.strip().splitlines()
        if (
            child.returncode != status
            or written != EXPECTED_LINES
            or (error_lines[-1:] != [last_error_line] if last_error_line else error_lines)
        ):
            failures.append((run, child.returncode, written.count("\n"), error_lines[-3:]))
    assert failures == [], "%d of %d runs failed (run, status, lines of %d, end of stderr)" % (
        len(failures),
        RUNS,
        EXPECTED_LINES.count("\n"),
    )


def run_script(code):
    return run_python(sys.executable, textwrap.dedent(code), path=(TEST_MODULE_DIR, MODULE_DIR))


def test_a_native_thread_that_keeps_asking_an_override_for_its_kind_does_not_stop_the_exit():
    # The thread asks as a pipeline element's callback would, letting nothing out of the call.
    result = run_script(
        """
        import time

        import trampoline_probe
        import zumra

        class Car(zumra.ZumraDetection):
            def get_type(self):
                return zumra.ZUMRA_CLASSIFICATION

        class LetsOtherThreadsIn:
            # As a pipeline's teardown does, lets waiting threads take the lock while the
            # interpreter is being finalized.
            def __del__(self):
                time.sleep(0.01)

        teardown = LetsOtherThreadsIn()
        car = Car(zumra.ZumraBBox(0.1, 0.1, 0.2, 0.2), "car", 0.5)
        trampoline_probe.ask_kind_until_exit(car, zumra.ZUMRA_CLASSIFICATION)
        print("the thread has had the override's answer")
        """
    )
    assert (result.returncode, result.stdout, result.stderr) == (0, "the thread has had the override's answer\n", "")


# Once exit has begun, the thread that runs it still uses Python as before (the typed query finds
# the detection by its override's answer, the array goes); a native thread gets no lock any more:
# get_type answers natively, and the array it lets go of stays alive.
AFTER_EXIT_HAS_BEGUN = {
    "exiting thread": ("roi.get_objects_typed(zumra.ZUMRA_CLASSIFICATION) == [car]", "release()", "True released"),
    "native thread": (
        "trampoline_probe.get_type_on_native_thread(car).kind",
        "tensor_probe.release_on_native_thread()",
        "zumra_object_t.ZUMRA_DETECTION kept",
    ),
}


@pytest.mark.parametrize("ask, release, expected", AFTER_EXIT_HAS_BEGUN.values(), ids=AFTER_EXIT_HAS_BEGUN.keys())
def test_after_exit_has_begun(ask, release, expected):
    result = run_script(
        """
        import atexit
        import weakref

        import numpy as np

        def late():
            class Car(zumra.ZumraDetection):
                def get_type(self):
                    return zumra.ZUMRA_CLASSIFICATION

            car = Car(zumra.ZumraBBox(0.1, 0.1, 0.2, 0.2), "car", 0.5)
            roi = zumra.ZumraROI(zumra.ZumraBBox(0.0, 0.0, 1.0, 1.0))
            roi.add_object(car)
            array = np.arange(4, dtype=np.uint8)
            array_ref = weakref.ref(array)
            tensor_probe.hold(zumra.ZumraTensor(array, "t", 1, 1, 4, 0.0, 1.0, 0))
            release = lambda: tensor_probe.hold(None)
            del array
            kind = %s
            %s
            print(kind, "kept" if array_ref() is not None else "released")

        # Registered before zumra is imported, so it runs after zumra's own exit callback.
        atexit.register(late)
        import tensor_probe
        import trampoline_probe
        import zumra
        """
        % (ask, release)
    )
    assert (result.returncode, result.stdout, result.stderr) == (0, expected + "\n", "")


def test_a_child_forked_while_a_native_thread_waits_to_release_an_array_exits():
    result = run_script(
        """
        import os
        import signal
        import sys
        import time
        import warnings

        import numpy as np

        import tensor_probe
        import zumra

        warnings.simplefilter("ignore", DeprecationWarning)  # 3.12 warns of forking with threads
        tensor_probe.hold(zumra.ZumraTensor(np.arange(4, dtype=np.uint8), "t", 1, 1, 4, 0.0, 1.0, 0))
        child = tensor_probe.fork_while_releasing_on_native_thread()
        if child == 0:
            print("child leaves", flush=True)
            sys.exit(0)
        deadline = time.monotonic() + 30  # a bound for a hanging child, not a measurement
        while time.monotonic() < deadline:
            done, status = os.waitpid(child, os.WNOHANG)
            if done:
                print("child status", status)
                break
            time.sleep(0.01)
        else:
            os.kill(child, signal.SIGKILL)
            print("child hangs at exit")
        """
    )
    assert (result.returncode, result.stdout) == (0, "child leaves\nchild status 0\n"), result.stderr


# Daemon threads still inside the module when the script ends: asking an override for its kind, or
# letting go of a tensor whose array has a weakref callback. The override or callback either blocks
# for good or keeps letting the lock go and taking it back, so that CPython ends the thread when it
# comes back during finalization.
DAEMON_SCRIPT = textwrap.dedent(
    """
    import sys
    import threading
    import time
    import weakref

    import numpy as np

    import zumra

    inside, mode = sys.argv[1:]
    entered = threading.Semaphore(0)

    def wait_there():
        entered.release()
        if mode == "blocks":
            threading.Event().wait()
        else:
            time.sleep(0.01)

    class Waiting(zumra.ZumraDetection):
        def get_type(self):
            wait_there()
            return zumra.ZUMRA_DETECTION

    roi = zumra.ZumraROI(zumra.ZumraBBox(0.0, 0.0, 1.0, 1.0))
    car = Waiting(zumra.ZumraBBox(0.1, 0.1, 0.2, 0.2), "car", 0.5)
    roi.add_object(car)

    def ask():
        while True:
            zumra.get_zumra_detections(roi)

    def release():
        callbacks = []
        while True:
            data = np.zeros(16, dtype=np.uint8)
            callbacks.append(weakref.ref(data, lambda _: wait_there()))
            tensor = zumra.ZumraTensor(data, "t", 1, 1, 16, 0.0, 1.0, 0)
            del data
            del tensor

    THREADS = 4
    for _ in range(THREADS):
        threading.Thread(target=ask if inside == "override" else release, daemon=True).start()
    for _ in range(THREADS):
        entered.acquire()
    for index in range(200):
        print("line", index)
    """
)
DAEMON_RUNS = 20
DAEMON_OUTPUT = "".join("line %d\n" % index for index in range(200))


@pytest.mark.parametrize("mode", ["blocks", "sleeps"])
@pytest.mark.parametrize("inside", ["override", "array release"])
def test_exit_does_not_wait_for_python_threads_inside_the_module(inside, mode):
    # A run ends within a second; a hanging exit is stopped after the bound.
    outcomes = run_in_parallel(DAEMON_SCRIPT, args=(inside.split()[0], mode), runs=DAEMON_RUNS, bound=30)
    outcomes = [(status, stdout, without_forced_unwind_reports(stderr)) for status, stdout, stderr in outcomes]
    assert outcomes == [(0, DAEMON_OUTPUT, "")] * DAEMON_RUNS
