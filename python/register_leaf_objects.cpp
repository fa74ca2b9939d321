// The metadata that hangs under a region: tiles, detections, classifications and landmarks.
#include <pybind11/operators.h>

#include "binding_helpers.hpp"
#include "pickling.hpp"
#include "registration.hpp"

namespace zumra_python {

void register_leaf_objects(py::module_ &m)
{
    // The getters drop their native get_ prefix; mode is a plain int, as natively.
    TileROIClass tile(m, "ZumraTileROI");
    def_init<ZumraBBox, unsigned int, float, float, unsigned int, zumra_tiling_mode_t>(
        tile, not_none("bbox"), py::arg("index"), py::arg("overlap_x_axis"), py::arg("overlap_y_axis"),
        py::arg("layer"), py::arg("mode"))
        .def("get_type", &ZumraTileROI::get_type, "Get type")
        .def("overlap_x_axis", &ZumraTileROI::get_overlap_x_axis, "Overlap X axis")
        .def("overlap_y_axis", &ZumraTileROI::get_overlap_y_axis, "Overlap Y axis")
        .def("index", &ZumraTileROI::get_index, "Index")
        .def("layer", &ZumraTileROI::get_layer, "Layer")
        .def("mode", &ZumraTileROI::get_mode, "Mode");
    def_repr(tile);

    // The class id's keyword is `index`. Only < and > are bound: equality stays identity.
    DetectionClass detection(m, "ZumraDetection");
    def_init<ZumraBBox, const std::string &, float>(detection, not_none("bbox"), py::arg("label"),
                                                    py::arg("confidence"));
    def_init<ZumraBBox, int, const std::string &, float>(detection, not_none("bbox"), py::arg("index"),
                                                         py::arg("label"), py::arg("confidence"))
        .def(py::self < py::self)
        .def(py::self > py::self)
        .def("get_type", &ZumraDetection::get_type, "Get type")
        .def("get_confidence", &ZumraDetection::get_confidence, "Get confidence")
        .def("get_label", &ZumraDetection::get_label, "Get label")
        .def("get_class_id", &ZumraDetection::get_class_id, "Get class");
    def_repr(detection);
    add_pickling(detection);

    // `type` is the classification type here; get_type still answers the object kind.
    ClassificationClass classification(m, "ZumraClassification");
    def_init<std::string, std::string, float>(classification, py::arg("type"), py::arg("label"),
                                              py::arg("confidence"));
    def_init<const std::string &, int, std::string, float>(classification, py::arg("type"), py::arg("index"),
                                                            py::arg("label"), py::arg("confidence"))
        .def("get_type", &ZumraClassification::get_type, "Get type")
        .def("get_confidence", &ZumraClassification::get_confidence, "Get confidence")
        .def("get_label", &ZumraClassification::get_label, "Get label")
        .def("get_classification_type", &ZumraClassification::get_classification_type, "Get classification type")
        .def("get_class_id", &ZumraClassification::get_class_id, "Get class");
    def_repr(classification);
    add_pickling(classification);

    using Points = std::vector<ZumraPoint>;
    using Pairs = std::vector<std::pair<int, int>>;
    LandmarksClass landmarks(m, "ZumraLandmarks");
    def_init<std::string, float>(landmarks, py::arg("type"), py::arg("threshold"));
    def_init<std::string, Points, float>(landmarks, py::arg("type"), py::arg("points"), py::arg("threshold"));
    def_init<std::string, Points, float, Pairs>(landmarks, py::arg("type"), py::arg("points"), py::arg("threshold"),
                                                py::arg("pairs"))
        .def("get_type", &ZumraLandmarks::get_type, "Get type")
        .def("add_point", &ZumraLandmarks::add_point, not_none(), "point")
        .def("get_points", &ZumraLandmarks::get_points, "Get points")
        .def("set_points", &ZumraLandmarks::set_points, "Set points")
        .def("get_threshold", &ZumraLandmarks::get_threshold, "Get threshold")
        .def("get_landmarks_type", &ZumraLandmarks::get_landmarks_type, "Get landmarks type")
        .def("get_pairs", &ZumraLandmarks::get_pairs, "Get pairs");
    def_repr(landmarks);
    add_pickling(landmarks);
}

} // namespace zumra_python
