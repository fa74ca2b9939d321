// The zumra_common helpers as module functions: add, list, flatten and remove the sub-objects of
// a ROI. Each is a direct binding; only add_detections needs a few lines of its own.
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <zumra_common.hpp>

#include "bindings.hpp"
#include "conversions.hpp"

namespace zumra_python {

namespace {

// The detections are copied here rather than by the stock list conversion, so that each copy
// is made under its source's mutex. The copies re-check the confidence; any failure, like an
// item that is no detection, comes before anything is added.
void add_detection_copies(std::shared_ptr<ZumraROI> roi,
                          const std::vector<std::reference_wrapper<ZumraDetection>> &detections)
{
    std::vector<ZumraDetection> copies;
    copies.reserve(detections.size());
    for (const ZumraDetection &detection : detections)
        copies.push_back(copy_under_own_lock(detection));
    zumra_common::add_detections(std::move(roi), std::move(copies));
}

// In registration order.
const char *const common_function_names[] = {
    "add_classification",
    "add_detection",
    "add_detections",
    "create_flattened_bbox",
    "flatten_zumra_roi",
    "get_zumra_detections",
    "get_zumra_tiles",
    "get_zumra_roi_instances",
    "remove_classifications",
    "has_classifications",
    "get_zumra_classifications",
    "get_zumra_unique_id",
    "get_zumra_track_id",
    "get_zumra_global_id",
    "get_zumra_landmarks",
};

} // namespace

// pybind11 writes a function's signature when the function is defined, and names a class as
// zumra.ZumraROI only once the class is registered; before, it prints the bare C++ name. The
// functions come before the classes in the module, so their places are taken here and they are
// defined by register_common_functions once the classes exist. Assigning an existing module
// attribute keeps its place.
void reserve_common_functions(py::module_ &m)
{
    for (const char *name : common_function_names)
        m.attr(name) = py::none();
}

void register_common_functions(py::module_ &m)
{
    using namespace zumra_common;

    m.def("add_classification", &add_classification, not_none("roi"), py::arg("type"), py::arg("label"),
          py::arg("confidence"), py::arg("class_id") = -1, "Add classification");
    m.def("add_detection", &add_detection, not_none("roi"), not_none("bbox"), py::arg("label"), py::arg("confidence"),
          py::arg("class_id") = -1, "Add detection");
    m.def("add_detections", &add_detection_copies, not_none("roi"), py::arg("detections"), "Add detections");
    m.def("create_flattened_bbox", &create_flattened_bbox, not_none("bbox"), not_none("parent_bbox"),
          "Create flattened BBOX");
    m.def("flatten_zumra_roi", &flatten_zumra_roi, not_none("roi"), not_none("parent_roi"), py::arg("filter_type"),
          "Flatten ZUMRA ROI");
    m.def("get_zumra_detections", &get_zumra_detections, not_none("roi"), "Get ZUMRA detections");
    m.def("get_zumra_tiles", &get_zumra_tiles, not_none("roi"), "Get ZUMRA tiles");
    m.def("get_zumra_roi_instances", &get_zumra_roi_instances, not_none("roi"), "Get ZUMRA ROI instances");
    m.def("remove_classifications", &remove_classifications, not_none("roi"), py::arg("classification_type"),
          "Remove classifications of a given type from ROI");
    m.def("has_classifications", &has_classifications, not_none("roi"), py::arg("classification_type"),
          "Check if ROI has classifications of a given type");
    m.def("get_zumra_classifications", &get_zumra_classifications, not_none("roi"), py::arg("classification_type") = "",
          "Get classifications from ROI (optionally filtered by type)");
    m.def("get_zumra_unique_id", &get_zumra_unique_id, not_none("roi"), "Get unique IDs from ROI");
    m.def("get_zumra_track_id", &get_zumra_track_id, not_none("roi"), "Get track IDs from ROI");
    m.def("get_zumra_global_id", &get_zumra_global_id, not_none("roi"), "Get global IDs from ROI");
    m.def("get_zumra_landmarks", &get_zumra_landmarks, not_none("roi"), "Get landmarks from ROI");
}

} // namespace zumra_python
