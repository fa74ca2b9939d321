"""The ROI of real GStreamer buffers: get_roi_from_buffer in pipelines with Python pad probes."""
import gc
import textwrap

import gi
import pytest

gi.require_version("Gst", "1.0")
from gi.repository import Gst  # noqa: E402

import buffer_attach  # noqa: E402
import zumra  # noqa: E402
from helpers import run_python, this_python  # noqa: E402

Gst.init(None)

FAILED = "Failed to get ZumraMainObject from buffer"
FRAMES = 5
# Frames made in Python go through a converting element, which copies them into new buffers.
CONVERTING_PIPELINE = (
    "appsrc name=src format=time caps=video/x-raw,format=GRAY8,width=32,height=24,framerate=30/1"
    " ! videoconvert ! video/x-raw,format=RGB ! identity name=first ! identity name=second ! fakesink sync=false"
)


def new_frame(index=0):
    buffer = Gst.Buffer.new_wrapped(bytes(32 * 24))
    buffer.pts = index * Gst.SECOND // 30
    buffer.duration = Gst.SECOND // 30
    return buffer


def frame_index(buffer):
    return round(buffer.pts * 30 / Gst.SECOND)


def box_values(box):
    return (box.xmin(), box.ymin(), box.width(), box.height())


def add_probe(pipeline, element, callback, errors):
    """Runs callback(buffer) on every buffer leaving element; exceptions land in errors."""

    def probe(pad, info):
        try:
            callback(info.get_buffer())
        except Exception as error:  # probes run on streaming threads: keep it for the test
            errors.append(error)
        return Gst.PadProbeReturn.OK

    pipeline.get_by_name(element).get_static_pad("src").add_probe(Gst.PadProbeType.BUFFER, probe)


def run_to_end(pipeline, frames=()):
    """Plays the pipeline, pushes frames into its appsrc if given, and waits for the end."""
    assert pipeline.set_state(Gst.State.PLAYING) != Gst.StateChangeReturn.FAILURE
    try:
        source = pipeline.get_by_name("src")
        if source is not None:
            for frame in frames:
                assert source.emit("push-buffer", frame) == Gst.FlowReturn.OK
            source.emit("end-of-stream")
        # A bound for a broken pipeline, not a measurement.
        message = pipeline.get_bus().timed_pop_filtered(30 * Gst.SECOND, Gst.MessageType.EOS | Gst.MessageType.ERROR)
        assert message is not None, "the pipeline did not finish"
        assert message.type == Gst.MessageType.EOS, message.parse_error()
    finally:
        pipeline.set_state(Gst.State.NULL)


def test_the_next_element_sees_what_a_probe_added_to_the_frame():
    pipeline = Gst.parse_launch(CONVERTING_PIPELINE)
    frames = [new_frame(i) for i in range(FRAMES)]
    attached = [zumra.get_roi_from_buffer(frame) for frame in frames]
    errors, first_rois, seen = [], [], []

    def detect(buffer):
        roi = zumra.get_roi_from_buffer(buffer)
        first_rois.append(roi)
        index = frame_index(buffer)
        detection = zumra.add_detection(roi, zumra.ZumraBBox(0.1 * index, 0.2, 0.3, 0.4), "car%d" % index, 0.9)
        zumra.add_classification(detection, "color", "red%d" % index, 0.8, class_id=index)
        zumra.add_classification(roi, "scene", "road", 0.5)

    def read(buffer):
        roi = zumra.get_roi_from_buffer(buffer)
        detections = zumra.get_zumra_detections(roi)
        seen.append(
            (
                frame_index(buffer),
                [(d.get_label(), box_values(d.get_bbox())) for d in detections],
                [(c.get_label(), c.get_class_id()) for d in detections for c in zumra.get_zumra_classifications(d)],
                [c.get_label() for c in zumra.get_zumra_classifications(roi, "scene")],
            )
        )

    add_probe(pipeline, "first", detect, errors)
    add_probe(pipeline, "second", read, errors)
    run_to_end(pipeline, frames)

    assert errors == []
    assert all(probed is mine for probed, mine in zip(first_rois, attached)) and len(first_rois) == FRAMES
    expected = [
        (i, [("car%d" % i, pytest.approx((0.1 * i, 0.2, 0.3, 0.4)))], [("red%d" % i, i)], ["road"])
        for i in range(FRAMES)
    ]
    assert seen == expected


def test_a_frame_without_metadata_cannot_be_given_one_in_a_probe():
    # Probe buffers are never writable, so nothing can be attached there.
    pipeline = Gst.parse_launch("videotestsrc num-buffers=2 ! identity name=first ! fakesink sync=false")
    errors = []
    add_probe(pipeline, "first", zumra.get_roi_from_buffer, errors)
    run_to_end(pipeline)
    assert [(type(e), str(e)) for e in errors] == [(RuntimeError, FAILED)] * 2


def test_a_writable_frame_without_metadata_gets_a_full_frame_roi():
    frame = new_frame()
    roi = zumra.get_roi_from_buffer(frame)
    assert type(roi) is zumra.ZumraROI
    assert box_values(roi.get_bbox()) == (0.0, 0.0, 1.0, 1.0)
    assert roi.get_objects() == []
    assert buffer_attach.main_object_of(frame) is roi


def test_a_held_frame_without_metadata_raises():
    frame = new_frame()
    holder = Gst.Sample.new(frame, None, None, None)  # a second owner: the frame is not writable
    with pytest.raises(RuntimeError, match="^%s$" % FAILED):
        zumra.get_roi_from_buffer(frame)
    assert buffer_attach.main_object_of(frame) is None
    del holder


def test_two_calls_give_one_python_object_while_it_lives():
    frame = new_frame()
    first = zumra.get_roi_from_buffer(frame)
    assert zumra.get_roi_from_buffer(frame) is first
    zumra.add_detection(first, zumra.ZumraBBox(0.0, 0.0, 0.5, 0.5), "dog", 0.7)
    address = repr(first)
    del first
    gc.collect()
    again = zumra.get_roi_from_buffer(frame)
    assert repr(again) == address, "a new wrapper of the same native object"
    assert [d.get_label() for d in zumra.get_zumra_detections(again)] == ["dog"]


@pytest.mark.parametrize(
    "kind, expected_class, check",
    [
        ("roi", zumra.ZumraROI, lambda roi: roi.get_stream_id() == "cam0"),
        ("detection", zumra.ZumraDetection, lambda roi: (roi.get_label(), roi.get_class_id()) == ("person", 3)),
        ("tile", zumra.ZumraTileROI, lambda roi: (roi.index(), roi.layer(), roi.mode()) == (2, 1, zumra.MULTI_SCALE)),
    ],
)
def test_a_natively_attached_main_object_comes_back_as_its_class(kind, expected_class, check):
    frame = new_frame()
    assert buffer_attach.attach_native(frame, kind)
    roi = zumra.get_roi_from_buffer(frame)
    assert type(roi) is expected_class
    assert check(roi)
    assert box_values(roi.get_bbox()) == (0.25, 0.25, 0.5, 0.5)


def test_a_main_object_that_is_not_a_roi_gives_none():
    frame = new_frame()
    assert buffer_attach.attach_native(frame, "plain")
    assert zumra.get_roi_from_buffer(frame) is None


@pytest.mark.parametrize(
    "make",
    [
        lambda: zumra.ZumraDetection(zumra.ZumraBBox(0.1, 0.1, 0.2, 0.2), "cat", 0.6),
        lambda: zumra.ZumraTileROI(zumra.ZumraBBox(0.0, 0.0, 0.5, 0.5), 1, 0.0, 0.0, 0, zumra.SINGLE_SCALE),
    ],
    ids=["detection", "tile"],
)
def test_a_main_object_made_in_python_comes_back_as_itself(make):
    frame = new_frame()
    mine = make()
    assert buffer_attach.attach(frame, mine)
    assert zumra.get_roi_from_buffer(frame) is mine


# (Gst.Buffer.copy of the bindings only adds a reference: it is not a copy.)
@pytest.mark.parametrize(
    "copy",
    [Gst.Buffer.copy_deep, lambda frame: frame.copy_region(Gst.BufferCopyFlags.META, 0, 16)],
    ids=["copy_deep", "copy_region"],
)
def test_copies_of_a_frame_carry_the_same_roi(copy):
    frame = new_frame()
    roi = zumra.get_roi_from_buffer(frame)
    duplicate = copy(frame)
    assert zumra.get_roi_from_buffer(duplicate) is roi


def test_the_roi_outlives_its_frame():
    frame = new_frame()
    roi = zumra.get_roi_from_buffer(frame)
    zumra.add_detection(roi, zumra.ZumraBBox(0.1, 0.2, 0.3, 0.4), "bus", 0.9)
    del frame
    gc.collect()
    zumra.add_detection(roi, zumra.ZumraBBox(0.5, 0.5, 0.1, 0.1), "bike", 0.4)
    assert [d.get_label() for d in zumra.get_zumra_detections(roi)] == ["bus", "bike"]
    assert box_values(roi.get_bbox()) == (0.0, 0.0, 1.0, 1.0)


class PretendsToBeABuffer:
    """Passes isinstance(x, Gst.Buffer) without being a wrapper of one."""

    __class__ = property(lambda self: Gst.Buffer)


@pytest.mark.parametrize(
    "argument",
    [
        42,
        "a buffer",
        None,
        object(),
        Gst.Caps.new_empty(),  # a wrapper of another boxed type
        Gst.ElementFactory.make("identity"),  # a GObject that is not a buffer
        PretendsToBeABuffer(),
    ],
    ids=["int", "str", "None", "object", "boxed_caps", "gobject", "fake_class"],
)
def test_anything_but_a_buffer_raises_type_error(argument):
    with pytest.raises(TypeError, match="Gst.Buffer"):
        zumra.get_roi_from_buffer(argument)


def test_the_pretender_would_pass_isinstance():
    assert isinstance(PretendsToBeABuffer(), Gst.Buffer)


# Run before the first call in a fresh interpreter, when the module would look the class up.
REBINDINGS = {
    "bytes": ("Gst.Buffer = bytes", 'b"0123456789abcdef0123456789"'),
    "python_class": ("class Buffer:\n    payload = 7\nGst.Buffer = Buffer", "Buffer()"),
    "other_boxed_class": ("Gst.Buffer = Gst.Caps", "Gst.Caps.new_empty()"),
    "boxed_base": ("Gst.Buffer = type(Gst.Caps.new_empty()).__mro__[-2]", "Gst.Caps.new_empty()"),
}


@pytest.mark.parametrize("rebind, argument", REBINDINGS.values(), ids=REBINDINGS.keys())
def test_a_rebound_gst_buffer_lets_nothing_else_pass_and_real_buffers_still_work(rebind, argument):
    before = textwrap.dedent(
        """
        import gi
        gi.require_version("Gst", "1.0")
        from gi.repository import Gst
        Gst.init(None)
        real_buffer = Gst.Buffer.new_wrapped(bytes(16))
        """
    )
    after = textwrap.dedent(
        """
        import zumra
        try:
            zumra.get_roi_from_buffer(%s)
        except TypeError as error:
            print("TypeError", error)
        print(type(zumra.get_roi_from_buffer(real_buffer)).__name__)
        """
    ) % argument
    result = run_python(this_python(), before + rebind + after)
    assert result.returncode == 0, result.stderr
    refusal, roi = result.stdout.splitlines()
    assert refusal.startswith("TypeError Expected a Gst.Buffer, got ")
    assert roi == "ZumraROI"


def test_another_wrapper_of_the_same_buffer_gives_the_same_roi():
    frame = new_frame()
    roi = zumra.get_roi_from_buffer(frame)
    other = frame.copy()  # a new wrapper holding another reference to the same buffer
    assert other is not frame
    assert zumra.get_roi_from_buffer(other) is roi


def test_a_buffer_is_recognised_before_gstreamer_is_initialised():
    code = textwrap.dedent(
        """
        import gi
        gi.require_version("Gst", "1.0")
        from gi.repository import Gst
        import zumra
        try:
            zumra.get_roi_from_buffer(Gst.Buffer.new_wrapped(bytes(16)))
        except Exception as error:
            print(type(error).__name__, error)
        """
    )
    result = run_python(this_python(), code)
    assert result.returncode == 0, result.stderr
    # Past the wrapper check, the metadata library refuses to work without gst_init.
    assert result.stdout == "RuntimeError ZumraBufferMeta needs GStreamer to be initialised (gst_init)\n"


def test_the_argument_is_positional_only():
    with pytest.raises(TypeError):
        zumra.get_roi_from_buffer(buffer=new_frame())
    assert "A function that processes a GstBuffer and returns ZumraROI" in zumra.get_roi_from_buffer.__doc__


def test_without_the_gstreamer_bindings_every_argument_raises_type_error():
    code = textwrap.dedent(
        """
        import sys
        sys.modules["gi"] = None  # as if PyGObject were not installed
        import zumra
        for argument in (42, object()):
            try:
                zumra.get_roi_from_buffer(argument)
            except TypeError as error:
                print(isinstance(error.__cause__, ImportError), error)
        """
    )
    result = run_python(this_python(), code)
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert len(lines) == 2
    for line in lines:
        assert line.startswith("True ") and "gi.repository.Gst" in line
