// Native side of the trampoline and text-form tests: which native class a Python constructor
// built and where it lies, and a pipeline thread that asks an object for its kind without any
// Python thread state of its own.
#include <cxxabi.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <pybind11/pybind11.h>

#include <zumra_objects.hpp>

namespace py = pybind11;

namespace {

std::string native_class_name(const std::shared_ptr<ZumraObject> &obj)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(typeid(*obj).name(), nullptr, nullptr, &status),
                                                     &std::free);
    return status == 0 ? name.get() : typeid(*obj).name();
}

// What the thread saw of the interpreter before and after its get_type call.
struct NativeCall {
    bool thread_state_before = false;
    bool thread_state_after = false;
    bool current_thread_state_after = false;
    bool answered = false;
    zumra_object_t kind = ZUMRA_ROI;
    std::string error;
};

bool has_thread_state() { return PyGILState_GetThisThreadState() != nullptr; }

// A thread holds the interpreter lock only through a current thread state.
bool has_current_thread_state() { return py::detail::get_thread_state_unchecked() != nullptr; }

template <typename Native> unsigned long native_address(const std::shared_ptr<Native> &obj)
{
    return reinterpret_cast<unsigned long>(obj.get());
}

NativeCall get_type_on_native_thread(std::shared_ptr<ZumraObject> obj)
{
    NativeCall call;
    py::gil_scoped_release unlocked;
    std::thread([&call, &obj] {
        call.thread_state_before = has_thread_state();
        try {
            call.kind = obj->get_type();
            call.answered = true;
        } catch (const std::exception &e) {
            call.error = e.what();
        }
        call.thread_state_after = has_thread_state();
        call.current_thread_state_after = has_current_thread_state();
    }).join();
    return call;
}

// Asks as a pipeline element's callback would, which lets nothing out.
zumra_object_t kind_or(const std::shared_ptr<ZumraObject> &obj, zumra_object_t fallback) noexcept
{
    try {
        return obj->get_type();
    } catch (const std::exception &) {
        return fallback;
    }
}

void ask_kind_until_exit(std::shared_ptr<ZumraObject> obj, zumra_object_t first)
{
    auto answered = std::make_shared<std::atomic<bool>>(false);
    std::thread([obj, first, answered] {
        for (;;)
            if (kind_or(obj, ZUMRA_ROI) == first)
                answered->store(true);
    }).detach();
    py::gil_scoped_release unlocked;
    while (!answered->load())
        std::this_thread::yield();
}

} // namespace

PYBIND11_MODULE(trampoline_probe, m)
{
    py::module_::import("zumra"); // the model classes and zumra_object_t come from there

    m.def("native_class_name", &native_class_name, py::arg("obj").none(false),
          "The demangled name of the native object's dynamic class");

    m.def("native_address", &native_address<ZumraObject>, py::arg("obj").none(false));
    m.def("native_address", &native_address<ZumraPoint>, py::arg("obj").none(false));
    m.def("native_address", &native_address<ZumraBBox>, py::arg("obj").none(false));
    m.def("native_address", &native_address<ZumraTensor>, py::arg("obj").none(false));

    py::class_<NativeCall>(m, "NativeCall")
        .def_readonly("thread_state_before", &NativeCall::thread_state_before)
        .def_readonly("thread_state_after", &NativeCall::thread_state_after)
        .def_readonly("current_thread_state_after", &NativeCall::current_thread_state_after)
        .def_property_readonly("kind",
                               [](const NativeCall &c) { return c.answered ? py::cast(c.kind) : py::object(py::none()); })
        .def_readonly("error", &NativeCall::error);
    m.def("get_type_on_native_thread", &get_type_on_native_thread, py::arg("obj").none(false),
          "Calls get_type on a new native thread that has no Python thread state");
    m.def("ask_kind_until_exit", &ask_kind_until_exit, py::arg("obj").none(false), py::arg("first"),
          "Starts a native thread that asks obj for its kind until the process ends; returns once it got first");
}
