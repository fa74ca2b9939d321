// Module functions that hand Python the main object behind a native handle, such as a raw
// descriptor address.
#include <memory>
#include <stdexcept>

#include <zumra_objects.hpp>

#include "bindings.hpp"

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
