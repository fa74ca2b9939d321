// The real module entry over a body that fails halfway, natively or with a Python error.
#include <stdexcept>

#include "module_entry.hpp"

static void faulty_body(pybind11::module_ &m)
{
    m.doc() = "half-built";
#if defined(ZUMRA_FAULT_NATIVE)
    throw std::runtime_error("registration went wrong");
#else
    PyErr_SetString(PyExc_KeyError, "missing piece");
    throw pybind11::error_already_set();
#endif
}

ZUMRA_MODULE_ENTRY(faulty_body)
