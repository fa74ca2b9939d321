// The three enums; each also exports its values as module attributes.
#include <zumra_types.hpp>

#include "registration.hpp"

namespace py = pybind11;

namespace zumra_python {

void register_enums(py::module_ &m)
{
    py::enum_<zumra_object_t> object_kind(m, "zumra_object_t");
    object_kind.value("ZUMRA_ROI", ZUMRA_ROI)
        .value("ZUMRA_CLASSIFICATION", ZUMRA_CLASSIFICATION)
        .value("ZUMRA_DETECTION", ZUMRA_DETECTION)
        .value("ZUMRA_LANDMARKS", ZUMRA_LANDMARKS)
        .value("ZUMRA_TILE", ZUMRA_TILE)
        .value("ZUMRA_UNIQUE_ID", ZUMRA_UNIQUE_ID)
        .value("ZUMRA_MATRIX", ZUMRA_MATRIX)
        .value("ZUMRA_DEPTH_MASK", ZUMRA_DEPTH_MASK)
        .value("ZUMRA_CLASS_MASK", ZUMRA_CLASS_MASK)
        .value("ZUMRA_CONF_CLASS_MASK", ZUMRA_CONF_CLASS_MASK)
        .value("ZUMRA_USER_META", ZUMRA_USER_META)
        .export_values();
    guard_enum_construction(object_kind);

    py::enum_<zumra_tiling_mode_t> tiling_mode(m, "zumra_tiling_mode_t");
    tiling_mode.value("SINGLE_SCALE", SINGLE_SCALE).value("MULTI_SCALE", MULTI_SCALE).export_values();
    guard_enum_construction(tiling_mode);

    py::enum_<zumra_unique_id_mode_t> unique_id_mode(m, "zumra_unique_id_mode_t");
    unique_id_mode.value("TRACKING_ID", TRACKING_ID).value("GLOBAL_ID", GLOBAL_ID).export_values();
    guard_enum_construction(unique_id_mode);
}

} // namespace zumra_python
