"""Runs ten video frames through a GStreamer pipeline and works on their metadata in Python.

The application makes each frame and gives it a full-frame ROI before pushing it into the
pipeline, since only a buffer that nobody else holds yet can take new metadata. A probe after the
colour converter plays the detector: it reads the frame's ROI and adds two moving boxes with a
classification each. A probe on a later element prints what every frame carries by then. Run with
the module on the path:

    PYTHONPATH=build/main/python python examples/gstreamer_pipeline.py
"""
import sys

import gi

gi.require_version("Gst", "1.0")
from gi.repository import Gst  # noqa: E402

import zumra  # noqa: E402
from zumra import ZumraBBox  # noqa: E402

FRAMES = 10
TRACKER = "example"
WIDTH, HEIGHT, RATE = 64, 48, 10
PIPELINE = (
    "appsrc name=src format=time caps=video/x-raw,format=GRAY8,width=%d,height=%d,framerate=%d/1"
    " ! videoconvert ! video/x-raw,format=RGB ! identity name=detector ! identity name=tracker"
    " ! identity name=printer"
    " ! fakesink sync=false" % (WIDTH, HEIGHT, RATE)
)


def frame_number(buffer):
    return round(buffer.pts * RATE / Gst.SECOND)


def make_frame(number):
    frame = Gst.Buffer.new_wrapped(bytes(WIDTH * HEIGHT))
    frame.pts = number * Gst.SECOND // RATE
    frame.duration = Gst.SECOND // RATE
    zumra.get_roi_from_buffer(frame)  # still writable here: attaches the frame's ROI
    return frame


def detect(buffer):
    roi = zumra.get_roi_from_buffer(buffer)
    step = frame_number(buffer) / FRAMES
    car = zumra.add_detection(roi, ZumraBBox(0.05 + 0.5 * step, 0.6, 0.3, 0.2), "car", 0.9, class_id=3)
    zumra.add_classification(car, "color", "red", 0.8)
    person = zumra.add_detection(roi, ZumraBBox(0.7, 0.7 - 0.5 * step, 0.1, 0.25), "person", 0.75, class_id=1)
    zumra.add_classification(person, "pose", "walking", 0.6)


def track(buffer):
    roi = zumra.get_roi_from_buffer(buffer)
    zumra.ZumraTracker.get_instance().update(TRACKER, zumra.get_zumra_detections(roi))


def report(buffer):
    roi = zumra.get_roi_from_buffer(buffer)
    parts = []
    for detection in zumra.get_zumra_detections(roi):
        box = detection.get_bbox()
        labels = ",".join(c.get_label() for c in zumra.get_zumra_classifications(detection))
        track = ",".join("#%d" % unique_id.get_id() for unique_id in zumra.get_zumra_track_id(detection)) or "new"
        parts.append("%s %s %.2f at (%.2f, %.2f) %s" % (track, detection.get_label(), detection.get_confidence(),
                                                         box.xmin(), box.ymin(), labels))
    print("frame %d: %s" % (frame_number(buffer), "; ".join(parts)))


def on_buffers(pipeline, element, callback, errors):
    def probe(pad, info):
        try:
            callback(info.get_buffer())
        except Exception as error:  # a probe cannot raise into GStreamer: report it at the end
            errors.append(error)
        return Gst.PadProbeReturn.OK

    pipeline.get_by_name(element).get_static_pad("src").add_probe(Gst.PadProbeType.BUFFER, probe)


def main():
    Gst.init(None)
    pipeline = Gst.parse_launch(PIPELINE)
    errors = []
    zumra.ZumraTracker.get_instance().add_jde_tracker(TRACKER)
    on_buffers(pipeline, "detector", detect, errors)
    on_buffers(pipeline, "tracker", track, errors)
    on_buffers(pipeline, "printer", report, errors)

    pipeline.set_state(Gst.State.PLAYING)
    source = pipeline.get_by_name("src")
    for number in range(FRAMES):
        source.emit("push-buffer", make_frame(number))
    source.emit("end-of-stream")
    message = pipeline.get_bus().timed_pop_filtered(30 * Gst.SECOND, Gst.MessageType.EOS | Gst.MessageType.ERROR)
    pipeline.set_state(Gst.State.NULL)

    if message is None or message.type != Gst.MessageType.EOS:
        print("pipeline failed: %s" % (message.parse_error()[0].message if message else "no end of stream"))
        return 1
    for error in errors:
        print("probe failed: %r" % error)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
