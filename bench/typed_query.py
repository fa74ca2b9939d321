"""Times the typed query, whose results go back to Python through the module's casts; prints
figures, asserts nothing.

A ROI holds 100 detections, either without Python objects (each result is wrapped anew) or with
their Python objects alive (each result is the existing object). The time per returned object is
the figure to watch, and the ratio of the typed query to the plain listing shows what asking each
object for its kind adds.

    ZUMRA_BUILD_DIR=build/main .venvs/3.12/bin/python bench/typed_query.py
"""
import os
import pathlib
import sys
import timeit

ROOT = pathlib.Path(__file__).resolve().parents[1]
BUILD_DIR = pathlib.Path(os.environ.get("ZUMRA_BUILD_DIR", ROOT / "build" / "main")).resolve()
sys.path.insert(0, str(BUILD_DIR / "python"))

import zumra  # noqa: E402

DETECTIONS = 100


def seconds_per_object(function, number=2000):
    """The best of five runs, so that a busy machine inflates the figures as little as possible."""
    return min(timeit.repeat(function, number=number, repeat=5)) / number / DETECTIONS


def roi_with_detections(keep_python_objects):
    roi = zumra.ZumraROI(zumra.ZumraBBox(0.0, 0.0, 1.0, 1.0))
    kept = [zumra.add_detection(roi, zumra.ZumraBBox(0.01 * i, 0.2, 0.01, 0.1), "car", 0.5) for i in range(DETECTIONS)]
    return roi, (kept if keep_python_objects else None)


def main():
    figures = []
    for keep, label in ((False, "new wrappers"), (True, "existing objects")):
        roi, kept = roi_with_detections(keep)
        figures.append(("get_objects_typed, %s" % label,
                        seconds_per_object(lambda: roi.get_objects_typed(zumra.ZUMRA_DETECTION))))
        figures.append(("get_objects, %s" % label, seconds_per_object(roi.get_objects)))
    for label, seconds in figures:
        print("%-40s %8.1f ns per object" % (label, seconds * 1e9))
    times = dict(figures)
    for label in ("new wrappers", "existing objects"):
        print("typed / plain listing, %-18s %8.2f" % (
            label, times["get_objects_typed, " + label] / times["get_objects, " + label]))


if __name__ == "__main__":
    main()
