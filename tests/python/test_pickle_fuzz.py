"""Randomly mutated states fed to every __setstate__: only Python exceptions come out, and a
failed restore leaves its instance empty. The cases are a fixed number drawn from a fixed seed."""
import random

import pytest

import zumra
from pickle_samples import SAMPLES, describe

CASES_PER_CLASS = 500


class FuzzError(Exception):
    pass


class RaisingIterable:
    def __iter__(self):
        yield zumra.ZumraUniqueID(1)
        raise FuzzError("raised while iterated")


class ImpostorDetection(zumra.ZumraDetection):
    """A trampoline whose type text names a detection, as a pickled Python subclass could."""


ImpostorDetection.__module__ = "elsewhere.zumra.ZumraDetection"
NotADetection = type("NotADetection", (), {"__module__": "fake_zumra.ZumraDetection"})


def value_pool():
    """Values a corrupted state may hold instead of an item: wrong types, edge numbers, blank
    instances that __new__ made without a native object, and live objects of every class."""
    blanks = [getattr(zumra, name).__new__(getattr(zumra, name)) for name in SAMPLES]
    others = [
        zumra.ZumraTileROI(zumra.ZumraBBox(0, 0, 1, 1), 0, 0.0, 0.0, 0, zumra.SINGLE_SCALE),
        zumra.ZumraMatrix([1.0], 1, 1, 1),
        zumra.ZumraClassMask([1], 1, 1, 0.0),
        zumra.ZumraUserMeta(),
        zumra.ZumraObject(),
        ImpostorDetection(zumra.ZumraBBox(0, 0, 1, 1), "impostor", 0.5),
        NotADetection(),
    ]
    return [
        0, 1, -1, True, 2**31 - 1, 2**31, -2**31, -2**31 - 1, 2**64,
        0.0, 0.5, 1.0, 1.5, -0.1, float("nan"), float("inf"), -float("inf"), 1e300,
        "", "x", "zumra.ZumraDetection", "\u00e9\u4e2d", "\udcff", b"", b"\xff\xfe", bytearray(b"ab"),
        None, [], (), {}, {"a": 1}, object(), range(3), RaisingIterable(),
        [1.0, 2.0], (0, 1), [(0, 1), [1, 2]], [None], [zumra.ZumraPoint(0.1, 0.2, 0.3)],
    ] + blanks + others + [make() for make in SAMPLES.values()]


def mutate(value, rng, pool, depth=0):
    """value with one random change, possibly inside one of its nested lists or tuples."""
    if not isinstance(value, (list, tuple)) or rng.random() < (0.05 if depth == 0 else 0.2):
        return rng.choice(pool)
    items = list(value)
    choice = rng.randrange(6)
    if choice == 0 and items:  # replace an item
        items[rng.randrange(len(items))] = rng.choice(pool)
    elif choice == 1 and items:  # drop one
        del items[rng.randrange(len(items))]
    elif choice == 2:  # add one
        items.insert(rng.randrange(len(items) + 1), rng.choice(pool))
    elif choice == 3 and len(items) > 1:  # swap two
        i, j = rng.sample(range(len(items)), 2)
        items[i], items[j] = items[j], items[i]
    elif choice == 4 and depth > 0:  # a tuple turns into a list or the other way round
        return tuple(items) if isinstance(value, list) else items
    elif items and depth < 3:  # go one level down
        i = rng.randrange(len(items))
        items[i] = mutate(items[i], rng, pool, depth + 1)
    if rng.random() < 0.3:
        return mutate(type(value)(items), rng, pool, depth)
    return type(value)(items)


ALLOWED = (RuntimeError, ValueError, TypeError, IndexError, FuzzError)


@pytest.mark.parametrize("name", sorted(SAMPLES))
def test_mutated_states_raise_only_python_errors_and_keep_failed_instances_empty(name):
    cls = getattr(zumra, name)
    rng = random.Random("pickle fuzz " + name)
    pool = value_pool()
    good = SAMPLES[name]().__getstate__()
    expected = describe(_restored(cls, good))
    outcomes = {"restored": 0, "refused": 0}
    for _ in range(CASES_PER_CLASS):
        state = mutate(good, rng, pool)
        obj = cls.__new__(cls)
        try:
            obj.__setstate__(state)
        except ALLOWED:
            outcomes["refused"] += 1
            obj.__setstate__(good)  # the failed restore installed nothing
            assert describe(obj) == expected
            continue
        outcomes["restored"] += 1
        _use(obj)
    assert outcomes["restored"] > 0 and outcomes["refused"] > 0, outcomes


def _restored(cls, state):
    obj = cls.__new__(cls)
    obj.__setstate__(state)
    return obj


def _use(obj):
    """Everything a caller may do with a restored object either works or raises a Python error."""
    try:
        describe(obj)
        obj.__getstate__()
    except UnicodeDecodeError:  # a bytes item became a string that is no UTF-8
        pass
    if isinstance(obj, zumra.ZumraDepthMask):
        try:
            view = memoryview(obj)
        except (BufferError, ValueError):
            return
        # The view never reaches past the stored data, and shows it from the start.
        data = obj.get_data()
        assert view.shape == (obj.get_height(), obj.get_width()) and view.nbytes <= 4 * len(data)
        viewed = [value for row in view.tolist() for value in row]
        assert [repr(v) for v in viewed] == [repr(v) for v in data[: len(viewed)]]
