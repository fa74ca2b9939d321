// pybind11 runs a class's __init__ and __setstate__ as constructors, and when one of them is called
// on an instance of a registered class derived from that class (ZumraROI.__init__(detection, box),
// or the ZumraROI.__setstate__ that a tile inherits), it fails outside its own error handling and
// aborts the interpreter. The guard stands in front of such a method and refuses those instances
// with a Python error first; every other call is handed on unchanged.
#pragma once

#include <string>

#include <pybind11/pybind11.h>

namespace zumra_python {

// `message` is a printf format with one %s, the refused instance's type name.
void refuse_derived_instances(pybind11::handle cls, const char *method, PyObject *error_type, std::string message);

// Guards the __init__ of every class that other registered classes derive from.
void guard_base_constructors(pybind11::module_ &m);

} // namespace zumra_python
