// The module entry PyInit_zumra: version check, binding state, module creation, then the body.
// Kept apart from the body so that test builds can run the same entry over a faulty body.
#pragma once

#include <pybind11/pybind11.h>

#include "pybind11_internals.hpp"
#include "version_check.hpp"

namespace zumra_python {

#define ZUMRA_STRINGIFY_(x) #x
#define ZUMRA_STRINGIFY(x) ZUMRA_STRINGIFY_(x)
constexpr const char *build_version_text = ZUMRA_STRINGIFY(PY_MAJOR_VERSION) "." ZUMRA_STRINGIFY(PY_MINOR_VERSION);

using module_body = void (*)(pybind11::module_ &);

inline PyObject *init_module(module_body body)
{
    const char *runtime_version = Py_GetVersion();
    if (!version_accepted(build_version_text, runtime_version)) {
        PyErr_Format(PyExc_ImportError,
                     "Python version mismatch: module was compiled for Python %s, "
                     "but the interpreter version is incompatible: %s.",
                     build_version_text, runtime_version);
        return nullptr;
    }
    fetch_binding_state();
    static PyModuleDef definition;
    try {
        auto m = pybind11::module_::create_extension_module("zumra", nullptr, &definition);
        body(m);
        return m.release().ptr();
    } catch (pybind11::error_already_set &e) {
        pybind11::raise_from(e, PyExc_ImportError, "initialization failed");
    } catch (const std::exception &e) {
        PyErr_SetString(PyExc_ImportError, e.what());
    }
    return nullptr;
}

} // namespace zumra_python

#define ZUMRA_MODULE_ENTRY(body)                                                                   \
    extern "C" PYBIND11_EXPORT PyObject *PyInit_zumra() { return zumra_python::init_module(body); }
