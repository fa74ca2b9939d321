// Buffer views of tensors, matrices and masks, served by this module's own getbuffer slot.
#include "buffer_views.hpp"

#include "pybind11_internals.hpp"

#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace py = pybind11;

namespace zumra_python {

namespace {

std::string join_dims(const std::vector<unsigned long long> &dims)
{
    std::string text;
    for (auto dim : dims)
        text += (text.empty() ? "" : " x ") + std::to_string(dim);
    return text;
}

// A row-major description of dims over storage that holds `stored` elements. Strides and the
// length are checked against overflow too: Py_buffer counts bytes in a signed size.
template <typename Element>
py::buffer_info describe_dense(Element *data, const std::vector<unsigned long long> &dims,
                               unsigned long long stored, const char *what)
{
    const unsigned long long max_bytes = std::numeric_limits<py::ssize_t>::max();
    std::vector<py::ssize_t> strides(dims.size());
    unsigned long long bytes = sizeof(Element);
    bool fits = true;
    for (size_t i = dims.size(); i-- > 0;) {
        strides[i] = static_cast<py::ssize_t>(bytes);
        fits = fits && !__builtin_mul_overflow(bytes, dims[i], &bytes) && bytes <= max_bytes;
    }
    if (!fits)
        throw std::out_of_range(std::string(what) + " of " + join_dims(dims) + " elements is too large for a view");
    if (bytes / sizeof(Element) > stored)
        throw std::out_of_range(std::string(what) + " of " + join_dims(dims) + " elements needs more than the " +
                                std::to_string(stored) + " its storage holds");
    // An empty vector may have no storage address; an empty view still needs one.
    static Element no_elements;
    if (data == nullptr && bytes == 0)
        data = &no_elements;
    if (data == nullptr)
        throw std::invalid_argument(std::string(what) + " has no element storage");
    return py::buffer_info(data, sizeof(Element), py::format_descriptor<Element>::format(),
                           static_cast<py::ssize_t>(dims.size()),
                           std::vector<py::ssize_t>(dims.begin(), dims.end()), std::move(strides));
}

template <typename Mask> py::buffer_info describe_mask(Mask &mask, const char *what)
{
    const int width = mask.get_width();
    const int height = mask.get_height();
    if (width < 0 || height < 0)
        throw std::invalid_argument(std::string(what) + " has a negative size: width " + std::to_string(width) +
                                    ", height " + std::to_string(height));
    auto &data = mask.get_data();
    using Element = typename std::decay_t<decltype(data)>::value_type;
    // The vector belongs to the mask, which hands it out read-only; views are its writers.
    return describe_dense(const_cast<Element *>(data.data()),
                          {static_cast<unsigned long long>(height), static_cast<unsigned long long>(width)},
                          data.size(), what);
}

void release_view(PyObject *, Py_buffer *view) noexcept
{
    delete static_cast<py::buffer_info *>(view->internal);
}

} // namespace

// The view is always of bytes, whatever the element format: a 16-bit tensor shows its first
// height x width x features bytes.
py::buffer_info describe_buffer(ZumraTensor &tensor)
{
    return describe_dense(tensor.data(), {tensor.height(), tensor.width(), tensor.features()},
                          std::numeric_limits<unsigned long long>::max(), "ZumraTensor");
}

py::buffer_info describe_buffer(ZumraMatrix &matrix)
{
    auto &data = matrix.get_data();
    return describe_dense(const_cast<float *>(data.data()), {matrix.height(), matrix.width(), matrix.features()},
                          data.size(), "ZumraMatrix");
}

py::buffer_info describe_buffer(ZumraDepthMask &mask)
{
    return describe_mask(mask, "ZumraDepthMask");
}

py::buffer_info describe_buffer(ZumraClassMask &mask)
{
    return describe_mask(mask, "ZumraClassMask");
}

py::buffer_info describe_buffer(ZumraConfClassMask &mask)
{
    return describe_mask(mask, "ZumraConfClassMask");
}

namespace detail {

int fill_view(PyObject *self, Py_buffer *view, int flags, describe_object describe) noexcept
{
    if (view == nullptr) {
        PyErr_SetString(PyExc_BufferError, "buffer request without a view to fill");
        return -1;
    }
    std::memset(view, 0, sizeof(*view));
    try {
        auto info = std::make_unique<py::buffer_info>(describe(self));
        view->buf = info->ptr;
        view->itemsize = info->itemsize;
        view->len = info->itemsize * info->size;
        view->readonly = 0;
        // Flat run of elements unless the consumer asks for the shape.
        view->ndim = 1;
        if ((flags & PyBUF_FORMAT) == PyBUF_FORMAT)
            view->format = const_cast<char *>(info->format.c_str());
        if ((flags & PyBUF_ND) == PyBUF_ND) {
            view->ndim = static_cast<int>(info->ndim);
            view->shape = info->shape.data();
        }
        if ((flags & PyBUF_STRIDES) == PyBUF_STRIDES)
            view->strides = info->strides.data();
        // Row-major storage is Fortran-ordered only when at most one extent exceeds 1.
        if ((flags & PyBUF_F_CONTIGUOUS) == PyBUF_F_CONTIGUOUS && !PyBuffer_IsContiguous(view, 'F'))
            throw std::invalid_argument(std::string(Py_TYPE(self)->tp_name) +
                                        " storage is row-major, not Fortran-ordered");
        view->internal = info.release();
        view->obj = self;
        Py_INCREF(self);
        return 0;
    } catch (py::error_already_set &error) {
        error.restore();
    } catch (const std::exception &error) {
        PyErr_SetString(PyExc_BufferError, error.what());
    } catch (...) {
        PyErr_SetString(PyExc_BufferError, "buffer request failed");
    }
    view->obj = nullptr;
    return -1;
}

void install_view(py::handle cls, getbufferproc get_view)
{
    auto *type = reinterpret_cast<PyTypeObject *>(cls.ptr());
    // Only the class's own slot table: one inherited from a base would change the base too.
    if (type->tp_as_buffer != &reinterpret_cast<PyHeapTypeObject *>(type)->as_buffer)
        throw std::logic_error(std::string(type->tp_name) + " must be registered with py::buffer_protocol()");
    type->tp_as_buffer->bf_getbuffer = get_view;
    type->tp_as_buffer->bf_releasebuffer = release_view;
    rewrap_slot(type, "__buffer__", reinterpret_cast<void *>(get_view));
    rewrap_slot(type, "__release_buffer__", reinterpret_cast<void *>(&release_view));
    PyType_Modified(type);
}

} // namespace detail

} // namespace zumra_python
