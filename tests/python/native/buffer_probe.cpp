// Native side of the buffer-view tests: requests views with the flags a C consumer chooses, and
// reports where the native objects keep their storage, to show that views copy nothing.
#include <pybind11/pybind11.h>

#include <zumra_masks.hpp>
#include <zumra_matrix.hpp>
#include <zumra_tensor.hpp>

namespace py = pybind11;

namespace {

py::object optional_tuple(const Py_ssize_t *values, int count)
{
    if (values == nullptr)
        return py::none();
    py::tuple result(count);
    for (int i = 0; i < count; ++i)
        result[i] = values[i];
    return result;
}

// What the exporter filled in, as a dict; the view is released before returning.
py::dict request(py::handle obj, int flags)
{
    Py_buffer view;
    if (PyObject_GetBuffer(obj.ptr(), &view, flags) != 0)
        throw py::error_already_set();
    py::dict description;
    description["address"] = reinterpret_cast<uintptr_t>(view.buf);
    description["len"] = view.len;
    description["itemsize"] = view.itemsize;
    description["readonly"] = view.readonly != 0;
    description["format"] = view.format ? py::object(py::str(view.format)) : py::object(py::none());
    description["ndim"] = view.ndim;
    description["shape"] = optional_tuple(view.shape, view.ndim);
    description["strides"] = optional_tuple(view.strides, view.ndim);
    description["exporter"] = py::reinterpret_borrow<py::object>(view.obj);
    PyBuffer_Release(&view);
    return description;
}

template <typename Object> uintptr_t storage_address(const Object &object)
{
    return reinterpret_cast<uintptr_t>(object.get_data().data());
}

} // namespace

PYBIND11_MODULE(buffer_probe, m)
{
    for (auto flag : {std::make_pair("SIMPLE", PyBUF_SIMPLE), {"WRITABLE", PyBUF_WRITABLE}, {"FORMAT", PyBUF_FORMAT},
                      {"ND", PyBUF_ND}, {"STRIDES", PyBUF_STRIDES}, {"C_CONTIGUOUS", PyBUF_C_CONTIGUOUS},
                      {"F_CONTIGUOUS", PyBUF_F_CONTIGUOUS}, {"ANY_CONTIGUOUS", PyBUF_ANY_CONTIGUOUS},
                      {"FULL", PyBUF_FULL}, {"RECORDS_RO", PyBUF_RECORDS_RO}})
        m.attr(flag.first) = flag.second;
    m.def("request", &request);
    m.def("storage_address", &storage_address<ZumraMatrix>);
    m.def("storage_address", &storage_address<ZumraDepthMask>);
    m.def("storage_address", &storage_address<ZumraClassMask>);
    m.def("storage_address", &storage_address<ZumraConfClassMask>);
    m.def("storage_address", [](const ZumraTensor &tensor) { return reinterpret_cast<uintptr_t>(tensor.data()); });
}
