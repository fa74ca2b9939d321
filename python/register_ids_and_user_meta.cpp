// Unique IDs and user metadata, registered after the masks and the matrix as the module's class
// order puts them.
#include "binding_helpers.hpp"
#include "pickling.hpp"
#include "registration.hpp"

namespace zumra_python {

void register_ids_and_user_meta(py::module_ &m)
{
    // get_mode is a plain int, as natively; the constructor takes only the enum.
    UniqueIDClass unique_id(m, "ZumraUniqueID");
    def_init<int, zumra_unique_id_mode_t>(unique_id, py::arg("id"), py::arg("mode"));
    def_init<int>(unique_id, py::arg("id"))
        .def("get_id", &ZumraUniqueID::get_id, "Get")
        .def("get_type", &ZumraUniqueID::get_type, "Get type")
        .def("get_mode", &ZumraUniqueID::get_mode, "Mode");
    def_repr(unique_id);
    add_pickling(unique_id);

    // No get_type in Python; native callers still learn ZUMRA_USER_META.
    UserMetaClass user_meta(m, "ZumraUserMeta");
    def_init<>(user_meta);
    def_init<int, std::string, float>(user_meta, py::arg("user_int"), py::arg("user_string"), py::arg("user_float"))
        .def("get_user_int", &ZumraUserMeta::get_user_int, "Get ZumraUserMeta user_int")
        .def("get_user_string", &ZumraUserMeta::get_user_string, "Get ZumraUserMeta user_string")
        .def("get_user_float", &ZumraUserMeta::get_user_float, "Get ZumraUserMeta user_float")
        .def("set_user_int", &ZumraUserMeta::set_user_int, py::arg("user_int"), "Set ZumraUserMeta user_int")
        .def("set_user_string", &ZumraUserMeta::set_user_string, py::arg("user_string"),
             "Set ZumraUserMeta user_string")
        .def("set_user_float", &ZumraUserMeta::set_user_float, py::arg("user_float"), "Set ZumraUserMeta user_float");
    def_repr(user_meta);
    add_pickling(user_meta);
}

} // namespace zumra_python
