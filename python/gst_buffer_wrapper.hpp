// The GstBuffer inside the Python wrapper that the GObject bindings make for it
// (gi.repository.Gst.Buffer), found without trusting any Python attribute: the wrapper must be
// one of PyGObject's boxed instances, whose own record names the GType of what it wraps.
#pragma once

#include <string>

#include <gst/gst.h>
#include <pybind11/pybind11.h>

// Only the layouts and the API table's type: the table itself is fetched below, never defined.
#define NO_IMPORT_PYGOBJECT
#include <pygobject.h>
#undef NO_IMPORT_PYGOBJECT

namespace zumra_python {

// PyGObject's base class of every boxed wrapper, from its C API. Fetched on first use, so that
// importing zumra never loads the GObject bindings, and kept for the rest of the process: a
// reference dropped at exit could outlive the interpreter. A process that cannot import the
// bindings has no Gst.Buffer at all, so that is a TypeError too.
inline PyTypeObject *pygobject_boxed_class()
{
    static PyTypeObject *boxed_class = nullptr;
    if (boxed_class)
        return boxed_class;
    PyTypeObject *found = nullptr;
    try {
        pybind11::object api = pybind11::module_::import("gi._gobject").attr("_PyGObject_API");
        auto *functions = static_cast<_PyGObject_Functions *>(PyCapsule_GetPointer(api.ptr(), "gobject._PyGObject_API"));
        if (!functions)
            throw pybind11::error_already_set();
        found = functions->boxed_type;
    } catch (pybind11::error_already_set &e) {
        pybind11::raise_from(e, PyExc_TypeError,
                             "A Gst.Buffer is expected, but the GStreamer bindings (gi.repository.Gst) cannot be imported");
        throw pybind11::error_already_set();
    }
    // An instance smaller than the record would be read past its end.
    if (!found || found->tp_basicsize < static_cast<Py_ssize_t>(sizeof(PyGBoxed)))
        throw pybind11::type_error("PyGObject's boxed type does not have the layout of pygobject.h");
    // The import may have let another thread run this function meanwhile: keep one class.
    if (!boxed_class) {
        Py_INCREF(found);
        boxed_class = found;
    }
    return boxed_class;
}

// Raises TypeError for anything but a boxed wrapper of a GstBuffer (a Gst.Buffer, a copy of one
// or an instance of a subclass), before reading any of it. Both tests are on the instance's real
// type and PyGObject's record, which neither a rebound Gst.Buffer nor a __class__ can fake.
inline GstBuffer *gst_buffer_from_wrapper(pybind11::handle wrapper)
{
    // Not GST_TYPE_BUFFER, which stays 0 until gst_init: the bindings' wrappers may come first.
    static const GType buffer_type = gst_buffer_get_type();
    PyObject *object = wrapper.ptr();
    if (!PyObject_TypeCheck(object, pygobject_boxed_class()) ||
        !g_type_is_a(reinterpret_cast<PyGBoxed *>(object)->gtype, buffer_type))
        throw pybind11::type_error(std::string("Expected a Gst.Buffer, got ") + Py_TYPE(object)->tp_name);
    // The record's layout: the Python object header, then the GstBuffer pointer.
    return static_cast<GstBuffer *>(pyg_boxed_get_ptr(object));
}

} // namespace zumra_python
