"""Times the tensor factory and buffer-view round trips; prints figures, asserts nothing.

Building a tensor over an array that already fits copies no element, so a 1920x1080x3 frame
should cost about what a 64-byte array costs: the ratio of the two is the figure to watch. A
frame that must be converted (a mirrored, hence strided, view) shows what a copy would cost.

    ZUMRA_BUILD_DIR=build/main .venvs/3.12/bin/python bench/tensor_factory.py
"""
import os
import pathlib
import sys
import timeit

ROOT = pathlib.Path(__file__).resolve().parents[1]
BUILD_DIR = pathlib.Path(os.environ.get("ZUMRA_BUILD_DIR", ROOT / "build" / "main")).resolve()
sys.path.insert(0, str(BUILD_DIR / "python"))

import numpy as np  # noqa: E402

import zumra  # noqa: E402


def seconds_per_call(function, number):
    """The best of five runs, so that a busy machine inflates the figures as little as possible."""
    return min(timeit.repeat(function, number=number, repeat=5)) / number


def factory(data, height, width, features):
    return lambda: zumra.ZumraTensor(data, "bench", height, width, features, 0.0, 1.0, 0)


def view_round_trip(obj):
    def run():
        view = memoryview(obj)
        view[0, 0, 0] = view[0, 0, 1]
        view.release()

    return run


def main():
    frame = np.zeros((1080, 1920, 3), dtype=np.uint8)
    small = np.zeros(64, dtype=np.uint8)
    frame_tensor = factory(frame, 1080, 1920, 3)()

    figures = [
        ("factory, 64-byte uint8 array", seconds_per_call(factory(small, 1, 1, 64), 20000)),
        ("factory, 1920x1080x3 uint8 array", seconds_per_call(factory(frame, 1080, 1920, 3), 20000)),
        ("factory, mirrored 1920x1080x3 frame (copied)", seconds_per_call(factory(frame[:, ::-1], 1080, 1920, 3), 20)),
        ("memoryview round trip, tensor view", seconds_per_call(view_round_trip(frame_tensor), 50000)),
        ("memoryview round trip, NumPy array (reference)", seconds_per_call(view_round_trip(frame), 50000)),
        ("numpy.asarray of the tensor", seconds_per_call(lambda: np.asarray(frame_tensor), 50000)),
    ]
    for label, seconds in figures:
        print("%-48s %10.2f us" % (label, seconds * 1e6))
    times = dict(figures)
    print("frame / 64 bytes (near 1: no copy)             %10.2f" % (
        times["factory, 1920x1080x3 uint8 array"] / times["factory, 64-byte uint8 array"]))
    print("copied frame / fitting frame                    %10.1f" % (
        times["factory, mirrored 1920x1080x3 frame (copied)"] / times["factory, 1920x1080x3 uint8 array"]))
    print("tensor view / NumPy view                        %10.2f" % (
        times["memoryview round trip, tensor view"] / times["memoryview round trip, NumPy array (reference)"]))


if __name__ == "__main__":
    main()
