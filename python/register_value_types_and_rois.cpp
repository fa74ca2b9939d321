// The value types and the base of the object tree: ZumraPoint, ZumraBBox, ZumraObject,
// ZumraMainObject and ZumraROI, in registration order.
#include "binding_helpers.hpp"
#include "pickling.hpp"
#include "registration.hpp"

namespace zumra_python {

void register_value_types_and_rois(py::module_ &m)
{
    PointClass point(m, "ZumraPoint");
    def_init<float, float, float>(point, py::arg("x"), py::arg("y"), py::arg("confidence"))
        .def("x", &ZumraPoint::x, "X")
        .def("y", &ZumraPoint::y, "Y")
        .def("confidence", &ZumraPoint::confidence, "Confidence");
    def_repr(point);
    add_pickling(point);

    BBoxClass bbox(m, "ZumraBBox");
    def_init<float, float, float, float>(bbox, py::arg("xmin"), py::arg("ymin"), py::arg("width"), py::arg("height"))
        .def("xmin", &ZumraBBox::xmin, "Xmin")
        .def("ymin", &ZumraBBox::ymin, "Ymin")
        .def("width", &ZumraBBox::width, "Width")
        .def("height", &ZumraBBox::height, "Height")
        .def("xmax", &ZumraBBox::xmax, "Xmax")
        .def("ymax", &ZumraBBox::ymax, "Ymax");
    def_repr(bbox);
    add_pickling(bbox);

    // No get_type of its own: a Python subclass may define one for native callers.
    ObjectClass object(m, "ZumraObject");
    def_init<>(object);
    def_repr(object);

    // add_object is the plain append: sub-objects added from Python keep their geometry and
    // stream ID. ZumraROI inherits this binding rather than its own composing add_object.
    MainObjectClass main_object(m, "ZumraMainObject");
    def_init<>(main_object)
        .def("add_object", &ZumraMainObject::add_object, not_none("obj"), "Add object")
        .def("add_tensor", &ZumraMainObject::add_tensor, not_none("tensor"), "Add tensor")
        .def("remove_object", py::overload_cast<std::shared_ptr<ZumraObject>>(&ZumraMainObject::remove_object),
             not_none("obj"), "Remove object")
        // An index past the end raises IndexError and removes nothing.
        .def("remove_object", py::overload_cast<unsigned int>(&ZumraMainObject::remove_object), py::arg("index"),
             "Remove object")
        .def("get_tensor", &ZumraMainObject::get_tensor, py::arg("name"), "Get tensor")
        .def("has_tensors", &ZumraMainObject::has_tensors, "Has tensors")
        .def("get_tensors", &ZumraMainObject::get_tensors, "Get tensors")
        .def("clear_tensors", &ZumraMainObject::clear_tensors, "Clear tensors")
        .def("get_objects", &ZumraMainObject::get_objects, "Get objects")
        .def("get_objects_typed", &ZumraMainObject::get_objects_typed, py::arg("type"), "Get objects typed");
    def_repr(main_object);

    ROIClass roi(m, "ZumraROI");
    def_init<ZumraBBox>(roi, not_none("bbox"))
        .def("get_type", &ZumraROI::get_type, "Get type")
        .def("get_bbox", &ZumraROI::get_bbox, "Get BBOX")
        .def("set_bbox", &ZumraROI::set_bbox, not_none("bbox"), "Set BBOX")
        .def("get_scaling_bbox", &ZumraROI::get_scaling_bbox, "Get Scaling BBOX")
        .def("set_scaling_bbox", &ZumraROI::set_scaling_bbox, not_none("bbox"), "Set Scaling BBOX")
        .def("get_stream_id", &ZumraROI::get_stream_id, "Get Stream ID")
        .def("set_stream_id", &ZumraROI::set_stream_id, py::arg("stream_id"), "Set Stream ID");
    def_repr(roi);
    add_pickling(roi);
}

} // namespace zumra_python
