// Reports which pybind11 binding state this interpreter's builds share.
#include <pybind11/pybind11.h>

#include <zumra_types.hpp>

PYBIND11_MODULE(binding_state, m)
{
    m.def("internals_version", [] { return PYBIND11_INTERNALS_VERSION; });
    // True when zumra's enums are registered in the state this module sees.
    m.def("sees_zumra_types", [] { return pybind11::detail::get_type_info(typeid(zumra_object_t)) != nullptr; });
}
