// Native side of the tensor tests: the record and the elements as native code sees them, and a
// stand-in for a pipeline element that keeps a tensor and lets go of it on its own thread.
#include <atomic>
#include <chrono>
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
    // Lets go of the held tensor on a native thread, which then waits for the interpreter lock
    // that this call keeps, and forks meanwhile. Returns os.fork()'s result: the child's pid
    // here, 0 in the child, where that thread is gone.
    m.def("fork_while_releasing_on_native_thread", [] {
        static std::atomic<bool> releasing{false};
        std::thread([] {
            releasing = true;
            held_tensor.reset();
        }).detach();
        while (!releasing)
            std::this_thread::yield();
        // Ample time to reach the wait for the lock inside the release.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return py::module_::import("os").attr("fork")();
    });
}
