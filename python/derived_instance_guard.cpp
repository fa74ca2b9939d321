/*
 * Swaps a method of a registered class for a C function that inspects the first argument before
 * the wrapped method may run. refuse_derived_instances reads the existing method, so it must
 * already be registered, and stores it in a Guard. Each later call enters call_guarded, which
 * finds that Guard through the capsule it receives as self.
 */
#include "derived_instance_guard.hpp"

#include <string>
#include <utility>

#include "pybind11_internals.hpp"

namespace py = pybind11;

namespace zumra_python {

namespace {

// What one guard needs; lives as long as the module (the method definition must outlive it).
struct Guard {
    PyMethodDef definition;
    std::string doc;
    const py::detail::type_info *class_info;
    // Borrowed, so it must outlive the guard, as the built-in exception types do.
    PyObject *error_type;
    std::string message;
    py::object method;
};

PyObject *call_guarded(PyObject *capsule, PyObject *args, PyObject *kwargs)
{
    auto *guard = static_cast<Guard *>(PyCapsule_GetPointer(capsule, nullptr));
    if (!guard)
        return nullptr;
    // With no positional argument there is no instance to test, and the call goes straight on.
    if (PyTuple_GET_SIZE(args) > 0 && lacks_part_of(PyTuple_GET_ITEM(args, 0), guard->class_info)) {
        PyErr_Format(guard->error_type, guard->message.c_str(), Py_TYPE(PyTuple_GET_ITEM(args, 0))->tp_name);
        return nullptr;
    }
    return PyObject_Call(guard->method.ptr(), args, kwargs);
}

} // namespace

void refuse_derived_instances(py::handle cls, const char *method, PyObject *error_type, std::string message)
{
    auto *guard = new Guard{};
    guard->method = cls.attr(method);
    guard->doc = py::str(guard->method.attr("__doc__")).cast<std::string>();
    guard->class_info = registered_type_info(cls);
    guard->error_type = error_type;
    guard->message = std::move(message);
    // The definition keeps bare pointers to the name and doc, so doc is filled first and method
    // must be a lasting string such as a literal.
    guard->definition = {method, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(&call_guarded)),
                         METH_VARARGS | METH_KEYWORDS, guard->doc.c_str()};

    // From here the capsule owns the guard, and the function keeps the capsule alive.
    py::capsule data(guard, [](void *p) { delete static_cast<Guard *>(p); });
    py::object function = py::reinterpret_steal<py::object>(
        PyCFunction_NewEx(&guard->definition, data.ptr(), cls.attr("__module__").ptr()));
    if (!function)
        throw py::error_already_set();
    // An instance method, so that the guard binds to instances as the wrapped method did.
    py::object bound = py::reinterpret_steal<py::object>(PyInstanceMethod_New(function.ptr()));
    if (!bound)
        throw py::error_already_set();
    cls.attr(method) = bound;
}

void guard_base_constructors(py::module_ &m)
{
    // The %s survives the concatenation and is filled in by call_guarded.
    for (const char *name : {"ZumraObject", "ZumraMainObject", "ZumraROI", "ZumraMask"})
        refuse_derived_instances(m.attr(name), "__init__", PyExc_TypeError,
                                 std::string(name) + ".__init__ cannot initialise a %s: it builds only " + name +
                                     " and instances of its Python subclasses");
}

} // namespace zumra_python
