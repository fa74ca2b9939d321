// The dense per-pixel results: ZumraMask and its depth, class and confidence-class masks, and
// ZumraMatrix. get_data copies into a new list; the buffer views share the storage.
#include "binding_helpers.hpp"
#include "buffer_views.hpp"
#include "pickling.hpp"
#include "registration.hpp"

namespace zumra_python {

void register_masks_and_matrix(py::module_ &m)
{
    // Abstract natively, so Python always gets the trampoline; no get_type, no data.
    MaskClass mask(m, "ZumraMask");
    def_init<int, int, float>(mask, py::arg("mask_width"), py::arg("mask_height"), py::arg("transparency"))
        .def("get_width", &ZumraMask::get_width, "Get width")
        .def("get_height", &ZumraMask::get_height, "Get height")
        .def("get_transparency", &ZumraMask::get_transparency, "Get transparency");
    def_repr(mask);

    DepthMaskClass depth_mask(m, "ZumraDepthMask", py::buffer_protocol());
    def_init<std::vector<float>, int, int, float>(depth_mask, py::arg("data_vec"), py::arg("mask_width"),
                                                  py::arg("mask_height"), py::arg("transparency"));
    add_buffer_view(depth_mask);
    depth_mask
        .def("get_type", &ZumraDepthMask::get_type, "Get type")
        .def("get_data", &ZumraDepthMask::get_data, "Get data");
    def_repr(depth_mask);
    add_pickling(depth_mask);

    ClassMaskClass class_mask(m, "ZumraClassMask", py::buffer_protocol());
    def_init<std::vector<uint8_t>, int, int, float>(class_mask, py::arg("data_vec"), py::arg("mask_width"),
                                                    py::arg("mask_height"), py::arg("transparency"));
    add_buffer_view(class_mask);
    class_mask
        .def("get_type", &ZumraClassMask::get_type, "Get type")
        .def("get_data", &ZumraClassMask::get_data, "Get data");
    def_repr(class_mask);

    // The class id is stored but has no getter.
    ConfClassMaskClass conf_class_mask(m, "ZumraConfClassMask", py::buffer_protocol());
    def_init<std::vector<float>, int, int, float, int>(conf_class_mask, py::arg("data_vec"), py::arg("mask_width"),
                                                       py::arg("mask_height"), py::arg("transparency"),
                                                       py::arg("class_id"));
    add_buffer_view(conf_class_mask);
    conf_class_mask
        .def("get_type", &ZumraConfClassMask::get_type, "Get type")
        .def("get_data", &ZumraConfClassMask::get_data, "Get data");
    def_repr(conf_class_mask);

    // Built height first, read width first. No get_type in Python.
    MatrixClass matrix(m, "ZumraMatrix", py::buffer_protocol());
    def_init<std::vector<float>, uint32_t, uint32_t, uint32_t>(matrix, py::arg("data_ptr"), py::arg("mat_height"),
                                                               py::arg("mat_width"), py::arg("mat_features"));
    add_buffer_view(matrix);
    matrix
        .def("width", &ZumraMatrix::width, "Get width")
        .def("height", &ZumraMatrix::height, "Get height")
        .def("features", &ZumraMatrix::features, "Get number of features")
        .def("size", &ZumraMatrix::size, "Get size")
        .def("shape", &ZumraMatrix::shape, "Get shape")
        .def("get_data", &ZumraMatrix::get_data, "Get data");
    def_repr(matrix);
}

} // namespace zumra_python
