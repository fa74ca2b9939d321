// The ROI that travels with a GstBuffer, handed to Python pipeline callbacks.
#include <memory>
#include <stdexcept>

#include <zumra_buffer_meta.hpp>
#include <zumra_objects.hpp>

#include "bindings.hpp"
#include "gst_buffer_wrapper.hpp"

namespace zumra_python {

// A writable buffer without metadata is given a full-frame ROI; a non-writable one (every
// buffer a Python pad probe sees) gets none and raises RuntimeError. A pointer inside the
// wrapper that is not a real GstBuffer is refused by the library with std::invalid_argument
// (ValueError) before anything is read through it.
std::shared_ptr<ZumraROI> get_roi_from_buffer(pybind11::object buffer)
{
    GstBuffer *gst_buffer = gst_buffer_from_wrapper(buffer);
    std::shared_ptr<ZumraMainObject> main_object = get_zumra_main_roi(gst_buffer, true);
    if (!main_object)
        throw std::runtime_error("Failed to get ZumraMainObject from buffer");
    // Joins the object's owners through its own self-link (std::bad_weak_ptr when it has none);
    // None in Python when the main object is not a ROI.
    return std::dynamic_pointer_cast<ZumraROI>(main_object->shared_from_this());
}

} // namespace zumra_python
