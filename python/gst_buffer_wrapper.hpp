// The GstBuffer inside the Python wrapper that the GObject bindings make for it
// (gi.repository.Gst.Buffer), found without trusting anything but the wrapper's real type.
#pragma once

#include <string>

#include <gst/gst.h>
#include <pybind11/pybind11.h>

namespace zumra_python {

// Imported on first use, so that importing zumra never loads GStreamer's bindings, and kept for
// the rest of the process: a reference dropped at exit could outlive the interpreter. A process
// that cannot import the bindings has no Gst.Buffer at all, so that is a TypeError too.
inline PyTypeObject *gst_buffer_class()
{
    static PyObject *buffer_class = nullptr;
    if (buffer_class)
        return reinterpret_cast<PyTypeObject *>(buffer_class);
    pybind11::object found;
    try {
        pybind11::module_::import("gi").attr("require_version")("Gst", "1.0");
        found = pybind11::module_::import("gi.repository.Gst").attr("Buffer");
    } catch (pybind11::error_already_set &e) {
        pybind11::raise_from(e, PyExc_TypeError,
                             "A Gst.Buffer is expected, but the GStreamer bindings (gi.repository.Gst) cannot be imported");
        throw pybind11::error_already_set();
    }
    if (!PyType_Check(found.ptr()))
        throw pybind11::type_error("gi.repository.Gst.Buffer is not a class");
    // The import may have let another thread run this function meanwhile: keep one class.
    if (!buffer_class)
        buffer_class = found.release().ptr();
    return reinterpret_cast<PyTypeObject *>(buffer_class);
}

// Raises TypeError for anything but an instance of Gst.Buffer or of a subclass, before reading
// any of it. The test is on the object's real type, not isinstance(), which an object can
// satisfy through __class__ without having a wrapper's layout.
inline GstBuffer *gst_buffer_from_wrapper(pybind11::handle wrapper)
{
    PyTypeObject *buffer_class = gst_buffer_class();
    PyTypeObject *type = Py_TYPE(wrapper.ptr());
    if (!PyType_IsSubtype(type, buffer_class))
        throw pybind11::type_error(std::string("Expected a Gst.Buffer, got ") + type->tp_name);
    // The wrapper's layout: the Python object header, then the GstBuffer pointer.
    return *reinterpret_cast<GstBuffer **>(reinterpret_cast<char *>(wrapper.ptr()) + sizeof(PyObject));
}

} // namespace zumra_python
