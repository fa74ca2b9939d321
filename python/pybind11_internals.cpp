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
        py::gil_scoped_release unlocked;
        numpy_first_use.lock();
    }
    std::lock_guard<std::mutex> first_use(numpy_first_use, std::adopt_lock);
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

void rewrap_slot(PyTypeObject *type, const char *name, void *function)
{
    PyObject *wrapped = PyDict_GetItemString(type->tp_dict, name);
    if (wrapped == nullptr || !PyObject_TypeCheck(wrapped, &PyWrapperDescr_Type))
        return;
    auto *base = reinterpret_cast<PyWrapperDescrObject *>(wrapped)->d_base;
    auto wrapper = py::reinterpret_steal<py::object>(PyDescr_NewWrapper(type, base, function));
    if (!wrapper || PyDict_SetItemString(type->tp_dict, name, wrapper.ptr()) != 0)
        throw py::error_already_set();
}

} // namespace zumra_python
