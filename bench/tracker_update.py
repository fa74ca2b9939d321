"""Times ZumraTracker.update with 10, 100 and 500 detections per frame; prints figures, asserts nothing.

Every object of the scene moves at its own constant speed inside a cell of a grid, so each frame
is tracked in full with the default parameters. Association is solved per group of overlapping
boxes, so the time per detection should stay about flat: the ratios of the time per update to
the number of detections are the figures to watch (linear growth gives 10 and 5).

    ZUMRA_BUILD_DIR=build/main .venvs/3.12/bin/python bench/tracker_update.py
"""
import math
import os
import pathlib
import random
import statistics
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
BUILD_DIR = pathlib.Path(os.environ.get("ZUMRA_BUILD_DIR", ROOT / "build" / "main")).resolve()
sys.path.insert(0, str(BUILD_DIR / "python"))

import zumra  # noqa: E402

SIZES = (10, 100, 500)
WARMUP_FRAMES = 10
TIMED_FRAMES = 50
RUNS = 3


def scene(count, frames, seed):
    """Detections of `count` objects over `frames` frames, built before any timing starts."""
    rng = random.Random(seed)
    side = math.ceil(math.sqrt(count))
    cell = 1.0 / side
    objects = []
    for index in range(count):
        row, col = divmod(index, side)
        size = cell * rng.uniform(0.3, 0.5)
        speed = cell * 0.004
        objects.append((col * cell, row * cell, size, rng.uniform(-speed, speed), rng.uniform(-speed, speed)))
    return [[zumra.ZumraDetection(zumra.ZumraBBox(x + cell * 0.25 + dx * frame, y + cell * 0.25 + dy * frame, size,
                                                  size), "object", 0.9)
             for x, y, size, dx, dy in objects]
            for frame in range(frames)]


def seconds_per_update(count, run):
    tracker = zumra.ZumraTracker.get_instance()
    name = "bench-%d-%d" % (count, run)
    tracker.add_jde_tracker(name)
    frames = scene(count, WARMUP_FRAMES + TIMED_FRAMES, seed=run)
    try:
        for detections in frames[:WARMUP_FRAMES]:
            tracker.update(name, detections)
        times = []
        for detections in frames[WARMUP_FRAMES:]:
            start = time.perf_counter()
            tracked = tracker.update(name, detections)
            times.append(time.perf_counter() - start)
            if len(tracked) != count:
                print("warning: %d of %d detections tracked" % (len(tracked), count))
        return statistics.median(times)
    finally:
        tracker.remove_jde_tracker(name)


def main():
    # The best of several runs, so that a busy machine inflates the figures as little as possible.
    figures = {count: min(seconds_per_update(count, run) for run in range(RUNS)) for count in SIZES}
    print("%-12s %16s %18s" % ("detections", "us per update", "us per detection"))
    for count in SIZES:
        print("%-12d %16.1f %18.2f" % (count, figures[count] * 1e6, figures[count] * 1e6 / count))
    for low, high in zip(SIZES, SIZES[1:]):
        print("update time %d / %d: %.1f (detections x%d)" % (high, low, figures[high] / figures[low], high // low))


if __name__ == "__main__":
    main()
