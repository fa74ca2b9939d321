// ZumraTensor's accessors. Positions outside the shape raise IndexError (the model checks them).
#include "binding_helpers.hpp"
#include "buffer_views.hpp"
#include "registration.hpp"
#include "tensor_factory.hpp"

namespace zumra_python {

// The first element byte as a plain int, never the storage itself. None when the tensor has no
// element pointer, and also when its shape holds no element: such a block may have no byte to
// read.
static py::object first_element_byte(const ZumraTensor &tensor)
{
    const auto elements = static_cast<size_t>(tensor.height()) * tensor.width() * tensor.features();
    if (tensor.data() == nullptr || elements == 0)
        return py::none();
    return py::int_(tensor.data()[0]);
}

void register_tensor(py::module_ &m)
{
    // nms_shape, quant_info and format return records that have no Python class, so each call
    // raises TypeError; they are bound all the same, as the platform's bindings are.
    TensorClass tensor(m, "ZumraTensor", py::buffer_protocol());
    def_init_from(tensor, &tensor_init_full, py::arg("data"), py::arg("name"), py::arg("height"), py::arg("width"),
                  py::arg("features"), py::arg("qp_zp"), py::arg("qp_scale"), py::arg("type"));
    add_buffer_view(tensor);
    tensor.def("name", &ZumraTensor::name, "Name")
        .def("data", &first_element_byte, "Data")
        .def("width", &ZumraTensor::width, "Width")
        .def("height", &ZumraTensor::height, "Height")
        .def("features", &ZumraTensor::features, "Features")
        .def("size", &ZumraTensor::size, "Size")
        .def("shape", &ZumraTensor::shape, "Shape")
        .def("nms_shape", &ZumraTensor::nms_shape, "Nms shape")
        .def("quant_info", &ZumraTensor::quant_info, "Quant info")
        .def("format", &ZumraTensor::format, "Format type")
        .def("fix_scale", &ZumraTensor::fix_scale<uint16_t>, py::arg("num"), "Fix scale")
        .def("get", &ZumraTensor::get, py::arg("row"), py::arg("col"), py::arg("channel"), "Get")
        .def("get_full_percision", &tensor_get_full_percision, py::arg("row"), py::arg("col"),
             py::arg("channel"), py::arg("is_uint16"), "Get full percision");
    def_repr(tensor);
}

} // namespace zumra_python
