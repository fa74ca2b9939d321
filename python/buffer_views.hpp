// Zero-copy buffer views of the storage of tensors, matrices and masks.
//
// The views are served by a getbuffer slot of this module's own rather than pybind11's
// def_buffer hook: that hook runs outside any try/catch, so a description that cannot be made
// would terminate the interpreter. This slot turns every refusal into a Python BufferError.
#pragma once

#include <stdexcept>
#include <string>

#include <pybind11/pybind11.h>

#include "initialised_casters.hpp"

#include <zumra_masks.hpp>
#include <zumra_matrix.hpp>
#include <zumra_tensor.hpp>

namespace zumra_python {

// Row-major, contiguous, writable descriptions of each object's storage, read from the object
// on every call. A description never reaches outside the storage: dimensions that call for
// more elements than the storage holds throw std::out_of_range, a negative mask width or
// height throws std::invalid_argument. A tensor does not know the size of its element block;
// the factory refuses arrays smaller than the shape, and native producers answer for theirs.
pybind11::buffer_info describe_buffer(ZumraTensor &tensor);
pybind11::buffer_info describe_buffer(ZumraMatrix &matrix);
pybind11::buffer_info describe_buffer(ZumraDepthMask &mask);
pybind11::buffer_info describe_buffer(ZumraClassMask &mask);
pybind11::buffer_info describe_buffer(ZumraConfClassMask &mask);

namespace detail {

using describe_object = pybind11::buffer_info (*)(PyObject *self);

// Fills the view from describe(self); never throws, reports failures as a Python exception.
int fill_view(PyObject *self, Py_buffer *view, int flags, describe_object describe) noexcept;

// Puts get_view into the buffer slot of cls, which must be registered with py::buffer_protocol().
void install_view(pybind11::handle cls, getbufferproc get_view);

// An instance without a native object is refused by the caster, hence a BufferError too.
template <typename Native> Native &native_object(PyObject *self)
{
    return *pybind11::cast<Native *>(pybind11::handle(self));
}

template <typename Native> int get_view(PyObject *self, Py_buffer *view, int flags) noexcept
{
    return fill_view(self, view, flags, [](PyObject *obj) { return describe_buffer(native_object<Native>(obj)); });
}

} // namespace detail

// Gives a registered class (and every Python subclass made later) its buffer view.
template <typename Class> void add_buffer_view(Class &cls)
{
    detail::install_view(cls, &detail::get_view<typename Class::type>);
}

} // namespace zumra_python
