// Test-only: attaches main objects to GStreamer buffers from native code, as an upstream
// pipeline element would, including objects that Python never had a wrapper for.
#include <memory>
#include <stdexcept>
#include <string>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <zumra_buffer_meta.hpp>
#include <zumra_objects.hpp>

#include "gst_buffer_wrapper.hpp"

namespace py = pybind11;

namespace {

// A main object that is not a region of interest.
class PlainMainObject : public ZumraMainObject {
  public:
    // A kind other than ZUMRA_ROI, so neither the reported kind nor a dynamic cast takes this
    // object for a region.
    zumra_object_t get_type() override { return ZUMRA_USER_META; }
};

// Builds through std::make_shared, so the object has a shared owner from the start. The match is
// exact and case-sensitive: "ROI" ends at the throw.
std::shared_ptr<ZumraMainObject> make_native(const std::string &kind)
{
    // Left, top, width, height: the box spans 0.25 to 0.25 + 0.5 = 0.75 on both axes.
    const ZumraBBox box(0.25f, 0.25f, 0.5f, 0.5f);
    if (kind == "roi")
        return std::make_shared<ZumraROI>(box, "cam0");
    if (kind == "detection")
        return std::make_shared<ZumraDetection>(box, 3, "person", 0.75f);
    if (kind == "tile")
        return std::make_shared<ZumraTileROI>(box, 2u, 0.1f, 0.2f, 1u, MULTI_SCALE);
    if (kind == "plain")
        return std::make_shared<PlainMainObject>();
    // pybind11 raises this as ValueError; it leaves before the setter is entered, so the buffer
    // keeps its main object.
    throw std::invalid_argument("unknown kind " + kind);
}

} // namespace

PYBIND11_MODULE(buffer_attach, m)
{
    // none(false) makes pybind11 refuse None with a TypeError, so the lambda never gets a null
    // object.
    m.def(
        "attach",
        [](py::object buffer, std::shared_ptr<ZumraMainObject> object) {
            return zumra_buffer_set_main_object(zumra_python::gst_buffer_from_wrapper(buffer), std::move(object));
        },
        py::arg("buffer"), py::arg("object").none(false),
        "Makes object the buffer's main object; False when the buffer is not writable.");
    m.def(
        "attach_native",
        [](py::object buffer, const std::string &kind) {
            return zumra_buffer_set_main_object(zumra_python::gst_buffer_from_wrapper(buffer), make_native(kind));
        },
        py::arg("buffer"), py::arg("kind"),
        "Attaches a new natively made roi, detection, tile or plain (not a ROI) main object.");
    m.def(
        "main_object_of",
        [](py::object buffer) {
            // pybind11 turns a null pointer into None. PlainMainObject is not registered here, so
            // it would surface as its base class.
            return zumra_buffer_get_main_object(zumra_python::gst_buffer_from_wrapper(buffer));
        },
        py::arg("buffer"), "The buffer's main object, or None; never attaches one.");
}
