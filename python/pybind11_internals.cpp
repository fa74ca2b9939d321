/*
 * Words the error for an instance that has no native object, and remakes the dict entry that
 * Python code and subclasses see after a type slot has been replaced.
 */
#include "pybind11_internals.hpp"

namespace py = pybind11;

namespace zumra_python {

std::string uninitialised_message(PyObject *instance)
{
    return std::string(Py_TYPE(instance)->tp_name) +
           " object is not initialized: its __init__ or __setstate__ has not run, or failed";
}

void rewrap_slot(PyTypeObject *type, const char *name, void *function)
{
    // Borrowed, and searched in the type's own dict only, so an inherited wrapper is left alone.
    PyObject *wrapped = PyDict_GetItemString(type->tp_dict, name);
    if (wrapped == nullptr || !PyObject_TypeCheck(wrapped, &PyWrapperDescr_Type))
        return;
    auto *base = reinterpret_cast<PyWrapperDescrObject *>(wrapped)->d_base;
    auto wrapper = py::reinterpret_steal<py::object>(PyDescr_NewWrapper(type, base, function));
    if (!wrapper || PyDict_SetItemString(type->tp_dict, name, wrapper.ptr()) != 0)
        throw py::error_already_set();
}

} // namespace zumra_python
