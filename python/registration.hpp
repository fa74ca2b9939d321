// One registration function per area of the module; module.cpp calls them in order.
#pragma once

#include <pybind11/pybind11.h>

#include "initialised_casters.hpp"

namespace zumra_python {

void register_enums(pybind11::module_ &m);
void reserve_common_functions(pybind11::module_ &m); // places of the fifteen zumra_common helpers

// The seventeen metadata classes, in five steps of the class order.
void register_value_types_and_rois(pybind11::module_ &m); // ZumraPoint to ZumraROI
void register_leaf_objects(pybind11::module_ &m);         // ZumraTileROI to ZumraLandmarks
void register_masks_and_matrix(pybind11::module_ &m);     // ZumraMask to ZumraMatrix
void register_ids_and_user_meta(pybind11::module_ &m);    // ZumraUniqueID, ZumraUserMeta
void register_tensor(pybind11::module_ &m);               // ZumraTensor

void register_common_functions(pybind11::module_ &m); // defines them, now that the classes exist
void register_access_functions(pybind11::module_ &m); // the main object of a descriptor or a buffer
void register_tracker(pybind11::module_ &m);          // ZumraTrackerParams, ZumraTracker

} // namespace zumra_python
