"""Buffer views of tensors, matrices and masks: what they describe, that they write the objects'
own storage, and that they never reach past it."""
import gc

import numpy as np
import pytest

import buffer_probe
import tensor_probe
import zumra


def tensor(height, width, features, data=None):
    data = np.zeros(height * width * features, dtype=np.uint8) if data is None else data
    return zumra.ZumraTensor(data, "t", height, width, features, 0.0, 1.0, 0)


def matrix(height, width, features, data=None):
    data = [0.0] * (height * width * features) if data is None else data
    return zumra.ZumraMatrix(data, height, width, features)


# name: (factory, shape, strides, format)
LAYOUTS = {
    "tensor": (lambda: tensor(2, 3, 4), (2, 3, 4), (12, 4, 1), "B"),
    "matrix": (lambda: matrix(2, 3, 4), (2, 3, 4), (48, 16, 4), "f"),
    "depth mask": (lambda: zumra.ZumraDepthMask([0.0] * 640 * 480, 640, 480, 0.5), (480, 640), (2560, 4), "f"),
    "conf class mask": (
        lambda: zumra.ZumraConfClassMask([0.0] * 640 * 480, 640, 480, 0.5, 3), (480, 640), (2560, 4), "f"),
    "class mask": (lambda: zumra.ZumraClassMask([0] * 640 * 480, 640, 480, 0.5), (480, 640), (640, 1), "B"),
}


@pytest.mark.parametrize("make, shape, strides, format", LAYOUTS.values(), ids=list(LAYOUTS))
def test_views_describe_the_objects_own_storage(make, shape, strides, format):
    obj = make()
    view = memoryview(obj)
    itemsize = strides[-1]
    assert (view.shape, view.strides, view.format, view.itemsize) == (shape, strides, format, itemsize)
    assert view.nbytes == itemsize * int(np.prod(shape))
    assert not view.readonly and view.c_contiguous and view.obj is obj
    array = np.asarray(obj)
    assert array.flags.writeable and array.shape == shape
    assert array.ctypes.data == buffer_probe.storage_address(obj)


@pytest.mark.parametrize("make", [entry[0] for entry in LAYOUTS.values()], ids=list(LAYOUTS))
@pytest.mark.parametrize(
    "flags, has_format, has_shape, has_strides",
    [
        ("SIMPLE", False, False, False),
        ("WRITABLE", False, False, False),
        ("FORMAT", True, False, False),
        ("ND", False, True, False),
        ("STRIDES", False, True, True),
        ("C_CONTIGUOUS", False, True, True),
        ("ANY_CONTIGUOUS", False, True, True),
        ("RECORDS_RO", True, True, True),
        ("FULL", True, True, True),
    ],
)
def test_every_request_gets_what_its_flags_ask_for(make, flags, has_format, has_shape, has_strides):
    obj = make()
    full = memoryview(obj)
    served = buffer_probe.request(obj, getattr(buffer_probe, flags))
    assert served["address"] == buffer_probe.storage_address(obj)
    assert served["len"] == full.nbytes and served["readonly"] is False and served["exporter"] is obj
    assert served["format"] == (full.format if has_format else None)
    # Without a shape the consumer sees one flat run of the view's whole length.
    assert served["ndim"] == (full.ndim if has_shape else 1)
    assert served["shape"] == (full.shape if has_shape else None)
    assert served["strides"] == (full.strides if has_strides else None)


@pytest.mark.parametrize(
    "make, fortran_ordered",
    [
        (lambda: tensor(2, 3, 4), False),
        (lambda: zumra.ZumraDepthMask([0.0] * 6, 3, 2, 0.0), False),
        (lambda: zumra.ZumraClassMask([0] * 5, 5, 1, 0.0), True),
        (lambda: matrix(1, 1, 7), True),
    ],
    ids=["tensor", "mask of two rows", "mask of one row", "matrix of one cell"],
)
def test_fortran_order_is_served_only_where_the_layout_is_also_fortran_ordered(make, fortran_ordered):
    obj = make()
    if fortran_ordered:
        assert buffer_probe.request(obj, buffer_probe.F_CONTIGUOUS)["shape"] == memoryview(obj).shape
    else:
        with pytest.raises(BufferError, match="row-major"):
            buffer_probe.request(obj, buffer_probe.F_CONTIGUOUS)


def test_a_16_bit_tensor_is_seen_byte_by_byte():
    data = np.array([0x0102, 0x0304, 0x0506, 0x0708], dtype=np.uint16)
    view = memoryview(zumra.ZumraTensor(data, "wide", 2, 2, 1, 0.0, 1.0, 2))
    assert (view.shape, view.format, view.nbytes) == ((2, 2, 1), "B", 4)
    assert view.tobytes() == data.tobytes()[:4]


# name: (factory, index, flat index, value)
WRITES = {
    "tensor": (lambda: tensor(2, 3, 4), (1, 2, 3), 23, 5),
    "matrix": (lambda: matrix(2, 3, 4), (1, 2, 3), 23, 2.5),
    "depth mask": (lambda: zumra.ZumraDepthMask([0.0] * 6, 3, 2, 0.0), (1, 0), 3, -1.5),
    "conf class mask": (lambda: zumra.ZumraConfClassMask([0.0] * 6, 3, 2, 0.0, 1), (0, 2), 2, 0.25),
    "class mask": (lambda: zumra.ZumraClassMask([0] * 6, 3, 2, 0.0), (1, 2), 5, 255),
}


def native_elements(obj):
    if isinstance(obj, zumra.ZumraTensor):
        return list(tensor_probe.element_bytes(obj))
    return obj.get_data()


@pytest.mark.parametrize("write", [
    lambda obj, index, value: memoryview(obj).__setitem__(index, value),
    lambda obj, index, value: np.asarray(obj).__setitem__(index, value),
], ids=["memoryview", "numpy"])
@pytest.mark.parametrize("make, index, flat_index, value", WRITES.values(), ids=list(WRITES))
def test_writes_through_a_view_change_the_object(write, make, index, flat_index, value):
    obj = make()
    before = native_elements(obj)
    write(obj, index, value)
    after = native_elements(obj)
    assert after[flat_index] == value
    assert [x for i, x in enumerate(after) if i != flat_index] == [x for i, x in enumerate(before) if i != flat_index]
    if isinstance(obj, zumra.ZumraTensor):
        assert obj.get(*index) == value


def test_a_tensor_view_writes_the_callers_array():
    array = np.zeros((2, 3, 4), dtype=np.uint8)
    np.asarray(tensor(2, 3, 4, data=array))[0, 1, 2] = 9
    assert array[0, 1, 2] == 9


@pytest.mark.parametrize(
    "make, message",
    [
        (lambda: zumra.ZumraDepthMask([1.0] * 5, 3, 2, 0.5), "needs more than the 5 its storage holds"),
        (lambda: zumra.ZumraConfClassMask([], 1, 1, 0.5, 0), "needs more than the 0 its storage holds"),
        (lambda: zumra.ZumraClassMask([0] * 6, -2, -3, 0.5), "negative size: width -2, height -3"),
        (lambda: zumra.ZumraClassMask([], 0, -1, 0.5), "negative size"),
        (lambda: matrix(2, 3, 4, data=[0.0] * 23), "needs more than the 23 its storage holds"),
        # size() wraps to 0 here, so the check must not rely on it.
        (lambda: matrix(65536, 65536, 1, data=[]), "needs more than the 0 its storage holds"),
        (lambda: matrix(2**32 - 1, 2**32 - 1, 2**32 - 1, data=[]), "too large for a view"),
    ],
    ids=["mask one short", "empty mask", "negative width and height", "negative height",
         "matrix one short", "matrix size wraps", "matrix beyond 64 bits"],
)
def test_views_that_would_reach_past_the_storage_are_refused(make, message):
    obj = make()
    with pytest.raises(BufferError, match=message):
        memoryview(obj)
    with pytest.raises(BufferError, match=message):
        buffer_probe.request(obj, buffer_probe.SIMPLE)


@pytest.mark.parametrize(
    "make, shape",
    [
        (lambda: zumra.ZumraDepthMask([1.0] * 10, 3, 2, 0.5), (2, 3)),
        (lambda: zumra.ZumraClassMask([], 0, 0, 0.5), (0, 0)),
        (lambda: matrix(0, 3, 4, data=[]), (0, 3, 4)),
        (lambda: matrix(3, 2, 0, data=[]), (3, 2, 0)),
        (lambda: tensor(0, 2, 2), (0, 2, 2)),
    ],
    ids=["mask longer than its size", "empty mask", "matrix without rows", "matrix without features", "empty tensor"],
)
def test_views_within_the_storage_are_served(make, shape):
    obj = make()
    view = memoryview(obj)
    assert view.shape == shape
    assert view.tolist() == np.asarray(obj).tolist()
    assert view.nbytes == view.itemsize * int(np.prod(shape))


@pytest.mark.parametrize(
    "cls",
    [zumra.ZumraTensor, zumra.ZumraMatrix, zumra.ZumraDepthMask, zumra.ZumraClassMask, zumra.ZumraConfClassMask],
)
def test_an_instance_without_a_native_object_is_refused(cls):
    with pytest.raises(BufferError, match="not initialized"):
        memoryview(cls.__new__(cls))


@pytest.mark.parametrize(
    "base, arguments",
    [
        (zumra.ZumraDepthMask, ([1.0, 2.0], 2, 1, 0.0)),
        (zumra.ZumraClassMask, ([1, 2], 2, 1, 0.0)),
        (zumra.ZumraConfClassMask, ([1.0, 2.0], 2, 1, 0.0, 4)),
        (zumra.ZumraMatrix, ([1.0, 2.0], 1, 2, 1)),
    ],
)
def test_python_subclasses_inherit_the_view(base, arguments):
    subclass = type("Sub" + base.__name__, (base,), {})
    obj = subclass(*arguments)
    array = np.asarray(obj)
    assert array.ravel().tolist() == [1, 2]
    array.ravel()[1] = 7
    assert obj.get_data()[1] == 7


@pytest.mark.parametrize("make", [entry[0] for entry in LAYOUTS.values()], ids=list(LAYOUTS))
def test_a_view_keeps_its_object_alive(make):
    view = memoryview(make())
    view[(0,) * view.ndim] = 3
    gc.collect()
    noise = [make() for _ in range(4)]
    assert view[(0,) * view.ndim] == 3
    del noise
    view.release()
