/*
 * Words the refusal with the instance's real type, so a subclass appears by name.
 */
#include "initialised_casters.hpp"

namespace zumra_python {

std::string uninitialised_message(PyObject *instance)
{
    return std::string(Py_TYPE(instance)->tp_name) +
           " object is not initialized: its __init__ or __setstate__ has not run, or failed";
}

} // namespace zumra_python
