/*
 * Guards the first use of NumPy, words two errors about instances, and adjusts type slots and
 * their Python wrappers. The NumPy part shares a mutex and a flag between threads. The slot part
 * shares the base class's former tp_new, which must be stored before any class is switched,
 * because the replacement calls it.
 */
#include "pybind11_internals.hpp"

#include <atomic>
#include <mutex>

namespace py = pybind11;

namespace zumra_python {

namespace {

std::mutex numpy_first_use; // constant-initialised: no guard of its own
std::atomic<bool> numpy_ready{false};

} // namespace

void prepare_numpy_api()
{
    if (numpy_ready.load(std::memory_order_acquire))
        return;
    {
        // The mutex is taken without the interpreter lock, which comes back at the end of this
        // block with the mutex already held.
        py::gil_scoped_release unlocked;
        numpy_first_use.lock();
    }
    std::lock_guard<std::mutex> first_use(numpy_first_use, std::adopt_lock);
    // A thread that waited finds the flag set here. If the import throws, the flag stays false and
    // the guard still unlocks.
    if (!numpy_ready.load(std::memory_order_relaxed)) {
        py::detail::npy_api::get();
        numpy_ready.store(true, std::memory_order_release);
    }
}

std::string uninitialised_message(PyObject *instance)
{
    return std::string(Py_TYPE(instance)->tp_name) +
           " object is not initialized: its __init__ or __setstate__ has not run, or failed";
}

std::string initialised_message(PyObject *instance)
{
    return std::string(Py_TYPE(instance)->tp_name) +
           " object is already initialized: another __init__ or __setstate__ call gave it its native object while "
           "this one ran";
}

namespace {

newfunc original_tp_new = nullptr;

PyObject *new_instance_of_registered_class(PyTypeObject *type, PyObject *args, PyObject *kwargs)
{
    // CPython calls this slot through C, so a C++ exception must end here as a Python error.
    try {
        if (py::detail::all_type_info(type).empty()) {
            PyErr_Format(PyExc_TypeError, "cannot create '%s' instances: no class among its bases has a native type",
                         type->tp_name);
            return nullptr;
        }
    } catch (py::error_already_set &e) {
        e.restore();
        return nullptr;
    } catch (const std::exception &e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
        return nullptr;
    }
    return original_tp_new(type, args, kwargs);
}

void switch_tp_new(PyTypeObject *type)
{
    if (type->tp_new == original_tp_new)
        type->tp_new = &new_instance_of_registered_class;
    // A class with its own tp_new keeps it, but its subclasses are still visited.
    for (py::handle subclass : py::handle(reinterpret_cast<PyObject *>(type)).attr("__subclasses__")())
        switch_tp_new(reinterpret_cast<PyTypeObject *>(subclass.ptr()));
}

} // namespace

void refuse_instances_without_registered_class()
{
    auto *base = reinterpret_cast<PyTypeObject *>(py::detail::get_internals().instance_base);
    // A second pass would store the replacement as the original, which would then call itself
    // without end.
    if (base->tp_new == &new_instance_of_registered_class)
        return;
    original_tp_new = base->tp_new;
    switch_tp_new(base);
}

void rewrap_slot(PyTypeObject *type, const char *name, void *function)
{
    // Looks in the type's own dictionary, so an inherited wrapper is left alone; the reference is
    // borrowed.
    PyObject *wrapped = PyDict_GetItemString(type->tp_dict, name);
    if (wrapped == nullptr || !PyObject_TypeCheck(wrapped, &PyWrapperDescr_Type))
        return;
    auto *base = reinterpret_cast<PyWrapperDescrObject *>(wrapped)->d_base;
    auto wrapper = py::reinterpret_steal<py::object>(PyDescr_NewWrapper(type, base, function));
    if (!wrapper || PyDict_SetItemString(type->tp_dict, name, wrapper.ptr()) != 0)
        throw py::error_already_set();
}

} // namespace zumra_python
