"""ZumraTensor's constructor: how the data becomes elements, the metadata record, the name limit,
and how long the elements live."""
import gc
import struct
import sys
import threading
import weakref

import numpy as np
import pytest

import buffer_probe
import tensor_probe
import zumra
from conftest import MODULE_DIR, TEST_MODULE_DIR
from helpers import run_python

RECORD = struct.Struct("<128si4xIII4xff8x")


def make_tensor(data, height, width, features, type=0, name="out", qp_zp=0.0, qp_scale=1.0):
    return zumra.ZumraTensor(data, name, height, width, features, qp_zp, qp_scale, type)


def elements(tensor):
    """Every element in row-major order, read with the element width that the record's type selects."""
    is_uint16 = RECORD.unpack(tensor_probe.record_bytes(tensor))[1] == 2
    return [
        int(tensor.get_full_percision(row, col, channel, is_uint16))
        for row in range(tensor.height())
        for col in range(tensor.width())
        for channel in range(tensor.features())
    ]


@pytest.mark.parametrize(
    "dtype, type",
    [(np.uint8, 0), (np.uint8, 5), (np.uint8, -1), (np.uint16, 2)],
)
def test_a_fitting_array_is_used_in_place(dtype, type):
    array = np.zeros((2, 3, 4), dtype=dtype)
    tensor = make_tensor(array, 2, 3, 4, type=type)
    assert buffer_probe.storage_address(tensor) == array.ctypes.data
    array[0, 0, 0] = 7
    array[1, 2, 3] = 200
    assert tensor.get(0, 0, 0) == 7
    assert elements(tensor)[-1] == 200


SOURCES = {
    "nested list": (lambda: [[1, 2, 3], [4, 5, 6]], 0),
    "float array as uint16": (lambda: np.array([[1.7, 2.2, 300.9], [65535.0, 0.4, 9.0]]), 2),
    "every second row": (lambda: np.arange(12, dtype=np.uint8).reshape(4, 3)[::2], 0),
    "int64 array cast down": (lambda: np.array([[1, 255, 256], [257, 511, 2]], dtype=np.int64), 0),
    "big-endian uint16": (lambda: (np.arange(6) * 1000).astype(">u2"), 2),
    # Would let writes through a view reach memory that Python treats as immutable.
    "read-only array": (lambda: np.frombuffer(bytes(range(6)), dtype=np.uint8), 0),
    # Native readers and views address 16-bit elements directly.
    "unaligned uint16": (lambda: np.frombuffer(bytearray(range(1, 14)), dtype=np.uint16, count=6, offset=1), 2),
}


@pytest.mark.parametrize("make_source, type", SOURCES.values(), ids=list(SOURCES))
def test_other_data_is_converted_into_an_array_of_its_own(make_source, type):
    source = make_source()
    dtype = np.uint16 if type == 2 else np.uint8
    expected = np.asarray(source).astype(dtype).ravel().tolist()
    tensor = make_tensor(source, 2, 3, 1, type=type)
    assert elements(tensor) == expected
    if isinstance(source, np.ndarray):
        assert buffer_probe.storage_address(tensor) != source.ctypes.data
        if source.flags.writeable:
            source[...] = 0
    elif isinstance(source, list):
        source[0][0] = 99
    assert elements(tensor) == expected


@pytest.mark.parametrize("type, reads_uint16", [(2, True), (0, False), (3, False), (-2, False)])
def test_only_type_2_makes_16_bit_elements_and_the_record_keeps_the_type(type, reads_uint16):
    tensor = make_tensor(np.array([258, 3], dtype=np.uint16), 1, 2, 1, type=type)
    assert RECORD.unpack(tensor_probe.record_bytes(tensor))[1] == type
    if reads_uint16:
        assert tensor.get_full_percision(0, 0, 0, True) == 258.0
        assert tensor_probe.element_bytes(tensor) == np.array([258], dtype=np.uint16).tobytes()
    else:
        assert [tensor.get(0, 0, 0), tensor.get(0, 1, 0)] == [258 % 256, 3]


@pytest.mark.parametrize(
    "data, position, expected",
    [
        (np.array([1, 2, 3, 4], dtype=np.uint8), (0, 0, 0), 0x0201),
        (np.array([1, 2, 3, 4], dtype=np.uint8), (0, 1, 0), 0x0403),
        (np.array([1, 2, 3, 4], dtype=np.uint8), (1, 0, 0), IndexError),
        (np.array([1, 2, 3, 4], dtype=np.uint8), (1, 1, 0), IndexError),
        (np.arange(8, dtype=np.uint8), (1, 1, 0), 0x0706),
        (np.array([1, 2, 3, 4], dtype=np.uint8), (2, 0, 0), IndexError),
    ],
    ids=["first", "second", "third past the end", "last past the end", "array twice as long", "outside the shape"],
)
def test_16_bit_reads_of_8_bit_elements_stay_inside_the_array(data, position, expected):
    tensor = make_tensor(data, 2, 2, 1, type=0)
    if expected is IndexError:
        with pytest.raises(IndexError):
            tensor.get_full_percision(*position, True)
    else:
        assert tensor.get_full_percision(*position, True) == float(expected)


def test_the_record_holds_the_arguments_and_zeros_everywhere_else():
    tensor = make_tensor(np.zeros(24, dtype=np.uint16), 2, 3, 4, type=2, name="conv1", qp_zp=128.0, qp_scale=0.5)
    record = tensor_probe.record_bytes(tensor)
    assert record == RECORD.pack(b"conv1", 2, 2, 3, 4, 128.0, 0.5)
    assert len(record) == 168 and record[5:128] == bytes(123)


@pytest.mark.parametrize(
    "name, kept",
    [
        ("a" * 127, "a" * 127),
        ("\u00e9" * 63 + "a", "\u00e9" * 63 + "a"),
        ("abc\0def", "abc"),
        ("\0" + "a" * 200, ""),
        ("", ""),
    ],
    ids=["127 bytes", "127 bytes of two-byte characters", "cut at NUL", "long tail after NUL", "empty"],
)
def test_names_that_fit_the_record(name, kept):
    tensor = make_tensor([1], 1, 1, 1, name=name)
    assert tensor.name() == kept
    encoded = kept.encode("utf-8")
    assert tensor_probe.record_bytes(tensor)[:128] == encoded + bytes(128 - len(encoded))


@pytest.mark.parametrize("name", ["a" * 128, "\u00e9" * 64, "\u20ac" * 43, "a" * 500 + "\0"])
def test_names_of_128_utf8_bytes_or_more_are_refused(name):
    with pytest.raises(ValueError, match="at most 127 fit"):
        make_tensor([1], 1, 1, 1, name=name)


@pytest.mark.parametrize(
    "data, shape, type",
    [
        (list(range(5)), (2, 3, 1), 0),
        ([], (1, 1, 1), 0),
        (np.zeros(3, dtype=np.uint16), (2, 2, 1), 2),
        (np.zeros((2, 2), dtype=np.uint8), (2, 2, 2), 0),
        ([1, 2], (2**32 - 1, 2**32 - 1, 2**32 - 1), 0),
    ],
    ids=["one short", "empty", "uint16 one short", "2-d array too small", "shape beyond 64 bits"],
)
def test_data_smaller_than_the_shape_is_refused(data, shape, type):
    with pytest.raises(ValueError, match="fewer than height x width x features"):
        make_tensor(data, *shape, type=type)


@pytest.mark.parametrize(
    "data, shape",
    [(list(range(10)), (2, 3, 1)), ([], (0, 0, 0)), ([], (0, 5, 7)), (np.zeros((3, 2), dtype=np.uint8), (1, 1, 6))],
    ids=["longer than the shape", "all dimensions zero", "one dimension zero", "array shape ignored"],
)
def test_data_at_least_as_large_as_the_shape_is_accepted(data, shape):
    tensor = make_tensor(data, *shape)
    assert tensor.shape() == list(shape)
    assert elements(tensor) == np.asarray(data, dtype=np.uint8).ravel()[: tensor.size()].tolist()


@pytest.mark.parametrize(
    "arguments",
    [
        ([1], "t", -1, 1, 1, 0.0, 1.0, 0),
        ([1], "t", 1, 2**32, 1, 0.0, 1.0, 0),
        ([1], 5, 1, 1, 1, 0.0, 1.0, 0),
        ([1], "t", 1, 1, 1, "zero", 1.0, 0),
        ([1], "t", 1, 1, 1, 0.0, 1.0),
    ],
    ids=["negative dimension", "dimension beyond 32 bits", "name not a string", "qp_zp not a number", "seven arguments"],
)
def test_arguments_of_the_wrong_kind_match_no_constructor(arguments):
    with pytest.raises(TypeError):
        zumra.ZumraTensor(*arguments)


@pytest.mark.parametrize("data", [[[1, 2], [3]], "abc", object()], ids=["ragged list", "text", "plain object"])
def test_numpy_errors_reach_the_caller_unchanged(data):
    with pytest.raises(Exception) as expected:
        np.array(data, dtype=np.uint8)
    with pytest.raises(expected.type) as raised:
        make_tensor(data, 1, 1, 1)
    assert str(raised.value) == str(expected.value)


def test_keywords_name_the_arguments():
    tensor = zumra.ZumraTensor(
        data=[5, 6], name="kw", height=1, width=2, features=1, qp_zp=1.0, qp_scale=2.0, type=0
    )
    assert (tensor.name(), tensor.get(0, 1, 0), tensor.get_full_percision(0, 1, 0, False)) == ("kw", 6, 10.0)


@pytest.mark.parametrize("make_data", [lambda: np.arange(24, dtype=np.uint8), lambda: list(range(24))],
                         ids=["array", "list"])
def test_a_tensor_in_a_roi_keeps_its_elements_until_the_roi_lets_go(make_data):
    roi = zumra.ZumraROI(zumra.ZumraBBox(0.0, 0.0, 1.0, 1.0))
    data = make_data()
    array_ref = weakref.ref(data) if isinstance(data, np.ndarray) else None
    roi.add_tensor(make_tensor(data, 2, 3, 4, name="kept"))
    del data
    gc.collect()
    if array_ref is not None:
        assert array_ref() is not None
    # Fresh allocations would reuse the array's memory had it been freed.
    noise = [np.full(24, 0xAB, dtype=np.uint8) for _ in range(64)]
    kept = roi.get_tensor("kept")
    assert tensor_probe.element_bytes(kept) == bytes(range(24))
    assert kept.get(1, 2, 3) == 23
    del kept, noise
    roi.clear_tensors()
    gc.collect()
    if array_ref is not None:
        assert array_ref() is None


def test_the_last_pointer_dropped_on_a_native_thread_releases_the_array_there():
    released_on = []
    array = np.arange(12, dtype=np.uint8)
    array_ref = weakref.ref(array, lambda _: released_on.append(threading.get_ident()))
    tensor_probe.hold(make_tensor(array, 3, 2, 2))
    del array
    gc.collect()
    assert array_ref() is not None and tensor_probe.held_use_count() == 1
    assert tensor_probe.held_element_bytes() == bytes(range(12))

    had_lock = tensor_probe.release_on_native_thread()

    assert had_lock is False
    assert array_ref() is None
    assert len(released_on) == 1 and released_on[0] != threading.get_ident()


def test_a_tensor_still_held_natively_at_exit_is_left_alone():
    code = "\n".join(
        [
            "import numpy, zumra, tensor_probe",
            "tensor_probe.hold(zumra.ZumraTensor(numpy.arange(4, dtype=numpy.uint8), 'x', 1, 1, 4, 0.0, 1.0, 0))",
            "print(tensor_probe.held_use_count())",
        ]
    )
    result = run_python(sys.executable, code, path=(TEST_MODULE_DIR, MODULE_DIR))
    assert (result.returncode, result.stdout, result.stderr) == (0, "1\n", "")
