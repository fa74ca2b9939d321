// ZumraTrackerParams and the tracker singleton of libzumra_tracker.so.5. Every method forwards to
// one member of the library, with the interpreter lock held.
#include <zumra_tracker.hpp>

#include "binding_helpers.hpp"
#include "registration.hpp"

namespace zumra_python {

namespace {

using Detections = std::vector<std::shared_ptr<ZumraDetection>>;

// A None among the inputs is refused before the library is reached.
Detections update(ZumraTracker &tracker, const std::string &name, Detections inputs)
{
    refuse_empty_items(inputs);
    return tracker.update(name, inputs);
}

void register_params(py::module_ &m)
{
    // Value-initialised, as py::init<>() makes it: zeros, false and an empty blacklist.
    py::class_<ZumraTrackerParams> params(m, "ZumraTrackerParams");
    def_init<>(params)
        .def_readwrite("kalman_distance", &ZumraTrackerParams::kalman_distance)
        .def_readwrite("iou_threshold", &ZumraTrackerParams::iou_threshold)
        .def_readwrite("init_iou_threshold", &ZumraTrackerParams::init_iou_threshold)
        .def_readwrite("keep_tracked_frames", &ZumraTrackerParams::keep_tracked_frames)
        .def_readwrite("keep_new_frames", &ZumraTrackerParams::keep_new_frames)
        .def_readwrite("keep_lost_frames", &ZumraTrackerParams::keep_lost_frames)
        .def_readwrite("keep_past_metadata", &ZumraTrackerParams::keep_past_metadata)
        .def_readwrite("std_weight_position", &ZumraTrackerParams::std_weight_position)
        .def_readwrite("std_weight_position_box", &ZumraTrackerParams::std_weight_position_box)
        .def_readwrite("std_weight_velocity", &ZumraTrackerParams::std_weight_velocity)
        .def_readwrite("std_weight_velocity_box", &ZumraTrackerParams::std_weight_velocity_box)
        .def_readwrite("debug", &ZumraTrackerParams::debug)
        // Read as a new list, so changing that list leaves the record as it is.
        .def_readwrite("zumra_objects_blacklist", &ZumraTrackerParams::zumra_objects_blacklist);
}

void register_tracker_class(py::module_ &m)
{
    using T = ZumraTracker;
    const auto name = py::arg("name");
    // No constructor: Python only ever refers to the library's singleton, and never deletes it.
    py::class_<T, std::unique_ptr<T, py::nodelete>>(m, "ZumraTracker")
        .def_static("get_instance", &T::GetInstance, py::return_value_policy::reference)
        .def("add_jde_tracker", py::overload_cast<const std::string &, ZumraTrackerParams>(&T::add_jde_tracker), name,
             not_none("params"))
        .def("add_jde_tracker", py::overload_cast<const std::string &>(&T::add_jde_tracker), name)
        .def("remove_jde_tracker", &T::remove_jde_tracker, name)
        .def("get_trackers_list", &T::get_trackers_list)
        .def("update", &update, name, py::arg("inputs"))
        .def("add_object_to_track", &T::add_object_to_track, name, py::arg("id"), not_none("obj"))
        .def("remove_classifications_from_track", &T::remove_classifications_from_track, name, py::arg("track_id"),
             py::arg("classifier_type"))
        .def("remove_matrices_from_track", &T::remove_matrices_from_track, name, py::arg("track_id"))
        .def("set_kalman_distance", &T::set_kalman_distance, name, py::arg("new_distance"))
        .def("set_iou_threshold", &T::set_iou_threshold, name, py::arg("new_iou_thr"))
        .def("set_init_iou_threshold", &T::set_init_iou_threshold, name, py::arg("new_init_iou_thr"))
        .def("set_keep_tracked_frames", &T::set_keep_tracked_frames, name, py::arg("new_keep_tracked"))
        .def("set_keep_new_frames", &T::set_keep_new_frames, name, py::arg("new_keep_new"))
        .def("set_keep_lost_frames", &T::set_keep_lost_frames, name, py::arg("new_keep_lost"))
        .def("set_keep_past_metadata", &T::set_keep_past_metadata, name, py::arg("new_keep_past"))
        .def("set_std_weight_position", &T::set_std_weight_position, name, py::arg("new_std_weight_pos"))
        .def("set_std_weight_position_box", &T::set_std_weight_position_box, name,
             py::arg("new_std_weight_position_box"))
        .def("set_std_weight_velocity", &T::set_std_weight_velocity, name, py::arg("new_std_weight_vel"))
        .def("set_std_weight_velocity_box", &T::set_std_weight_velocity_box, name,
             py::arg("new_std_weight_velocity_box"))
        .def("set_debug", &T::set_debug, name, py::arg("new_debug"))
        .def("set_zumra_objects_blacklist", &T::set_zumra_objects_blacklist, name,
             py::arg("zumra_objects_blacklist_vec"));
}

} // namespace

void register_tracker(py::module_ &m)
{
    register_params(m);
    register_tracker_class(m);
}

} // namespace zumra_python
