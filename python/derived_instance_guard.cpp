#include "derived_instance_guard.hpp"

#include <string>
#include <utility>

namespace py = pybind11;

namespace zumra_python {

namespace {

// What one guard needs; lives as long as the module (the method definition must outlive it).
struct Guard {
    PyMethodDef definition;
    std::string doc;
    const py::detail::type_info *class_info;
    PyObject *error_type;
    std::string message;
    py::object method;
};

// An instance of the class itself or of a Python subclass has a part of this class to fill; one
// of a registered derived class has not.
bool lacks_part_of(PyObject *self, const py::detail::type_info *class_info)
{
    if (!PyObject_TypeCheck(self, class_info->type))
        return false; // not an instance at all: pybind11's own TypeError says so
    auto *instance = reinterpret_cast<py::detail::instance *>(self);
    return instance->get_value_and_holder(class_info, /*throw_if_missing=*/false).inst == nullptr;
}

PyObject *call_guarded(PyObject *capsule, PyObject *args, PyObject *kwargs)
{
    auto *guard = static_cast<Guard *>(PyCapsule_GetPointer(capsule, nullptr));
    if (!guard)
        return nullptr;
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
    guard->class_info = py::detail::get_type_info(reinterpret_cast<PyTypeObject *>(cls.ptr()));
    guard->error_type = error_type;
    guard->message = std::move(message);
    guard->definition = {method, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(&call_guarded)),
                         METH_VARARGS | METH_KEYWORDS, guard->doc.c_str()};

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
    for (const char *name : {"ZumraObject", "ZumraMainObject", "ZumraROI", "ZumraMask"})
        refuse_derived_instances(m.attr(name), "__init__", PyExc_TypeError,
                                 std::string(name) + ".__init__ cannot initialise a %s: it builds only " + name +
                                     " and instances of its Python subclasses");
}

} // namespace zumra_python
