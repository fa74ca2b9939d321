// The zumra_common helpers as module functions: add, list, flatten and remove the sub-objects of
// a ROI. Each is a direct binding; only add_detections needs a few lines of its own.
#include <memory>
#include <utility>
#include <vector>

#include <zumra_common.hpp>

#include "binding_helpers.hpp"
#include "registration.hpp"

namespace zumra_python {

namespace {

// The detections are copied here rather than by the stock list conversion, so that each copy
// is made under its source's mutex. They are taken as shared pointers: a sequence may make its
// items on access, and then its item was the only owner, gone once converted. The copies
// re-check the confidence; any failure, like an item that is no detection, comes before
// anything is added.
void add_detection_copies(std::shared_ptr<ZumraROI> roi,
                          const std::vector<std::shared_ptr<ZumraDetection>> &detections)
{
    refuse_empty_items(detections);
    std::vector<ZumraDetection> copies;
    copies.reserve(detections.size());
    for (const auto &detection : detections)
        copies.push_back(copy_under_own_lock(*detection));
    zumra_common::add_detections(std::move(roi), std::move(copies));
}

// Each zumra_common helper under its module name, in registration order.
struct CommonFunction {
    const char *name;
    void (*define)(py::module_ &m, const char *name);
};

const CommonFunction common_functions[] = {
    {"add_classification",
     [](py::module_ &m, const char *name) {
         m.def(name, &zumra_common::add_classification, not_none("roi"), py::arg("type"), py::arg("label"),
               py::arg("confidence"), py::arg("class_id") = -1, "Add classification");
     }},
    {"add_detection",
     [](py::module_ &m, const char *name) {
         m.def(name, &zumra_common::add_detection, not_none("roi"), not_none("bbox"), py::arg("label"),
               py::arg("confidence"), py::arg("class_id") = -1, "Add detection");
     }},
    {"add_detections",
     [](py::module_ &m, const char *name) {
         m.def(name, &add_detection_copies, not_none("roi"), py::arg("detections"), "Add detections");
     }},
    {"create_flattened_bbox",
     [](py::module_ &m, const char *name) {
         m.def(name, &zumra_common::create_flattened_bbox, not_none("bbox"), not_none("parent_bbox"),
               "Create flattened BBOX");
     }},
    {"flatten_zumra_roi",
     [](py::module_ &m, const char *name) {
         m.def(name, &zumra_common::flatten_zumra_roi, not_none("roi"), not_none("parent_roi"), py::arg("filter_type"),
               "Flatten ZUMRA ROI");
     }},
    {"get_zumra_detections",
     [](py::module_ &m, const char *name) {
         m.def(name, &zumra_common::get_zumra_detections, not_none("roi"), "Get ZUMRA detections");
     }},
    {"get_zumra_tiles",
     [](py::module_ &m, const char *name) {
         m.def(name, &zumra_common::get_zumra_tiles, not_none("roi"), "Get ZUMRA tiles");
     }},
    {"get_zumra_roi_instances",
     [](py::module_ &m, const char *name) {
         m.def(name, &zumra_common::get_zumra_roi_instances, not_none("roi"), "Get ZUMRA ROI instances");
     }},
    {"remove_classifications",
     [](py::module_ &m, const char *name) {
         m.def(name, &zumra_common::remove_classifications, not_none("roi"), py::arg("classification_type"),
               "Remove classifications of a given type from ROI");
     }},
    {"has_classifications",
     [](py::module_ &m, const char *name) {
         m.def(name, &zumra_common::has_classifications, not_none("roi"), py::arg("classification_type"),
               "Check if ROI has classifications of a given type");
     }},
    {"get_zumra_classifications",
     [](py::module_ &m, const char *name) {
         m.def(name, &zumra_common::get_zumra_classifications, not_none("roi"), py::arg("classification_type") = "",
               "Get classifications from ROI (optionally filtered by type)");
     }},
    {"get_zumra_unique_id",
     [](py::module_ &m, const char *name) {
         m.def(name, &zumra_common::get_zumra_unique_id, not_none("roi"), "Get unique IDs from ROI");
     }},
    {"get_zumra_track_id",
     [](py::module_ &m, const char *name) {
         m.def(name, &zumra_common::get_zumra_track_id, not_none("roi"), "Get track IDs from ROI");
     }},
    {"get_zumra_global_id",
     [](py::module_ &m, const char *name) {
         m.def(name, &zumra_common::get_zumra_global_id, not_none("roi"), "Get global IDs from ROI");
     }},
    {"get_zumra_landmarks",
     [](py::module_ &m, const char *name) {
         m.def(name, &zumra_common::get_zumra_landmarks, not_none("roi"), "Get landmarks from ROI");
     }},
};

} // namespace

// pybind11 writes a function's signature when the function is defined, and names a class as
// zumra.ZumraROI only once the class is registered; before, it prints the bare C++ name. The
// functions come before the classes in the module, so their places are taken here and they are
// defined by register_common_functions once the classes exist. Assigning an existing module
// attribute keeps its place.
void reserve_common_functions(py::module_ &m)
{
    for (const CommonFunction &function : common_functions)
        m.attr(function.name) = py::none();
}

void register_common_functions(py::module_ &m)
{
    for (const CommonFunction &function : common_functions)
        function.define(m, function.name);
}

} // namespace zumra_python
