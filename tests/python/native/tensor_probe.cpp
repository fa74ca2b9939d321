// Native side of the tensor tests: the record and the elements as native code sees them, and a
// stand-in for a pipeline element that keeps a tensor and lets go of it on its own thread.
#include <thread>

#include <pybind11/pybind11.h>

#include <zumra_tensor.hpp>

namespace py = pybind11;

namespace {

// Outlives the interpreter when a test leaves a tensor here at exit.
std::shared_ptr<ZumraTensor> held_tensor;

py::bytes element_bytes(const ZumraTensor &tensor)
{
    return py::bytes(reinterpret_cast<const char *>(tensor.data()), tensor.size());
}

} // namespace

PYBIND11_MODULE(tensor_probe, m)
{
    m.def("record_bytes", [](const ZumraTensor &tensor) {
        return py::bytes(reinterpret_cast<const char *>(&tensor.metadata()), sizeof(zumra_tensor_metadata_t));
    });
    m.def("element_bytes", &element_bytes, "The first height x width x features bytes at the element pointer");

    m.def("hold", [](std::shared_ptr<ZumraTensor> tensor) { held_tensor = std::move(tensor); });
    m.def("held_use_count", [] { return held_tensor.use_count(); });
    m.def("held_element_bytes", [] { return element_bytes(*held_tensor); });
    // Returns whether the releasing thread held the interpreter lock when it let go.
    m.def("release_on_native_thread", [] {
        bool had_lock = true;
        py::gil_scoped_release unlocked;
        std::thread([&had_lock] {
            had_lock = PyGILState_Check() != 0;
            held_tensor.reset();
        }).join();
        return had_lock;
    });
}
