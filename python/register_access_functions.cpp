// Module functions that hand Python the main object behind a native handle: a raw descriptor
// address, or the Gst.Buffer that a pipeline callback is given.
#include <memory>
#include <stdexcept>

#include <zumra_buffer_meta.hpp>
#include <zumra_objects.hpp>

#include "gst_buffer_wrapper.hpp"
#include "registration.hpp"

namespace py = pybind11;

namespace zumra_python {

namespace {

// A descriptor is the caller's promise: the address of a live ZumraMainObject (its main-object
// part) that a shared pointer owns. No other address can be told apart from it, except 0, which
// is refused with std::invalid_argument (ValueError) before it is used. An object never owned
// by a shared pointer, or whose owners are all gone, has no self-link to lock: that raises
// std::bad_weak_ptr (RuntimeError).
std::shared_ptr<ZumraMainObject> access_ZumraMainObject_from_desc(unsigned long address)
{
    if (address == 0)
        throw std::invalid_argument("Descriptor 0 is not the address of a ZumraMainObject");
    auto shared = reinterpret_cast<ZumraMainObject *>(address)->weak_from_this().lock();
    if (!shared)
        throw std::bad_weak_ptr();
    return shared;
}

// Empty, so None in Python, when the main object is not a ROI.
std::shared_ptr<ZumraROI> access_ZumraROI_from_desc(unsigned long address)
{
    return std::dynamic_pointer_cast<ZumraROI>(access_ZumraMainObject_from_desc(address));
}

// A writable buffer without metadata is given a full-frame ROI; a non-writable one (every
// buffer a Python pad probe sees) gets none and raises RuntimeError. A pointer inside the
// wrapper that is not a real GstBuffer is refused by the library with std::invalid_argument
// (ValueError) before anything is read through it.
std::shared_ptr<ZumraROI> get_roi_from_buffer(py::object buffer)
{
    GstBuffer *gst_buffer = gst_buffer_from_wrapper(buffer);
    std::shared_ptr<ZumraMainObject> main_object = get_zumra_main_roi(gst_buffer, true);
    if (!main_object)
        throw std::runtime_error("Failed to get ZumraMainObject from buffer");
    // Joins the object's owners through its own self-link (std::bad_weak_ptr when it has none);
    // None in Python when the main object is not a ROI.
    return std::dynamic_pointer_cast<ZumraROI>(main_object->shared_from_this());
}

} // namespace

void register_access_functions(py::module_ &m)
{
    // The descriptor argument has no name: it is passed by position only.
    m.def("access_ZumraMainObject_from_desc", &access_ZumraMainObject_from_desc,
          "Access ZumraMainObject from low-level py descriptor");
    m.def("access_ZumraROI_from_desc", &access_ZumraROI_from_desc, "Access ZumraROI from low-level py descriptor");
    m.def("get_roi_from_buffer", &get_roi_from_buffer, "A function that processes a GstBuffer and returns ZumraROI");
}

} // namespace zumra_python
