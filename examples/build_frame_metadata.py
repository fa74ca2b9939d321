"""Builds the metadata of one tiled frame in Python and prints it.

A detector ran on two tiles of the frame: its detections are added to the tiles, given
classifications and landmarks, then flattened into the frame, so that their boxes measure in the
frame instead of in their tile. Run with the module on the path:

    PYTHONPATH=build/main/python python examples/build_frame_metadata.py
"""
import zumra
from zumra import ZumraBBox, ZumraLandmarks, ZumraPoint, ZumraROI, ZumraTileROI


def text(bbox):
    return "(%.3f, %.3f, %.3f x %.3f)" % (bbox.xmin(), bbox.ymin(), bbox.width(), bbox.height())


def show(roi, depth=0):
    indent = "  " * depth
    for detection in zumra.get_zumra_detections(roi):
        print("%s%s %.2f box %s" % (indent, detection.get_label(), detection.get_confidence(),
                                    text(detection.get_bbox())))
        for classification in zumra.get_zumra_classifications(detection):
            print("%s  %s: %s" % (indent, classification.get_classification_type(), classification.get_label()))
        for landmarks in zumra.get_zumra_landmarks(detection):
            points = ", ".join("(%.2f, %.2f)" % (p.x(), p.y()) for p in landmarks.get_points())
            print("%s  %s landmarks: %s" % (indent, landmarks.get_landmarks_type(), points))
        show(detection, depth + 1)


frame = ZumraROI(ZumraBBox(0.0, 0.0, 1.0, 1.0))
frame.set_stream_id("cam0")
tiles = [ZumraTileROI(ZumraBBox(x, 0.0, 0.5, 1.0), index, 0.0, 0.0, 0, zumra.SINGLE_SCALE)
         for index, x in enumerate((0.0, 0.5))]
for tile in tiles:
    frame.add_object(tile)

# Boxes relative to their tile, as the detector reports them.
person = zumra.add_detection(tiles[0], ZumraBBox(0.2, 0.1, 0.4, 0.8), "person", 0.91, class_id=1)
zumra.add_classification(person, "age", "adult", 0.77)
person.add_object(ZumraLandmarks("face", [ZumraPoint(0.45, 0.2, 0.9), ZumraPoint(0.55, 0.2, 0.8)], 0.5, [(0, 1)]))
car = zumra.add_detection(tiles[1], ZumraBBox(0.1, 0.5, 0.6, 0.3), "car", 0.84, class_id=3)
zumra.add_classification(car, "color", "red", 0.66)

for tile in zumra.get_zumra_tiles(frame):
    zumra.flatten_zumra_roi(tile, frame, zumra.ZUMRA_DETECTION)

print("frame of stream %s, %d tiles:" % (frame.get_stream_id(), len(zumra.get_zumra_tiles(frame))))
show(frame, 1)
