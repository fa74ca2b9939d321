// Pickle and copy support of the nine picklable classes: a __getstate__ / __setstate__ pair each,
// with states that are plain tuples in a fixed item order and carry no version field, so that
// pickles stay readable across builds, and a __reduce_ex__ for pickle protocols 0 and 1. Each
// registration file calls add_pickling on its class right after __repr__. A restore always builds
// the plain model class, never a trampoline.
//
// A state may come from anywhere, so every restore converts all its items before it builds
// anything: a wrong number of items is "Invalid state!" (RuntimeError), an item that does not
// convert is pybind11's cast_error (RuntimeError), a confidence outside 0..1 is ValueError.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "binding_helpers.hpp"

namespace zumra_python {

void add_pickling(PointClass &cls);
void add_pickling(BBoxClass &cls);
void add_pickling(UniqueIDClass &cls);
void add_pickling(UserMetaClass &cls);
void add_pickling(ClassificationClass &cls);
void add_pickling(LandmarksClass &cls);
void add_pickling(DepthMaskClass &cls);
void add_pickling(ROIClass &cls); // inherited by ZumraTileROI, whose instances it refuses
void add_pickling(DetectionClass &cls);

// Helpers of the pickle_*.cpp files.

// Protocols 0 and 1 would reduce through copyreg._reduce_ex, which cannot rebuild these classes:
// it instantiates their common pybind11 base. They get protocol 2's reduction instead, which
// rebuilds through __new__ and __setstate__ in those protocols too. Later protocols get what
// object.__reduce_ex__ gives them, as without this method.
inline py::object reduce_ex(py::object self, int protocol)
{
    py::handle object_type(reinterpret_cast<PyObject *>(&PyBaseObject_Type));
    return object_type.attr("__reduce_ex__")(self, std::max(protocol, 2));
}

// __getstate__ and __setstate__ as py::pickle(get, restore) defines them, and __reduce_ex__.
template <typename Class, typename Get, typename Restore> void def_pickle(Class &cls, Get get, Restore restore)
{
    def_state_methods(cls, std::move(get), std::move(restore));
    cls.def("__reduce_ex__", &reduce_ex, py::arg("protocol"), "Helper for pickle.");
}

inline void require_state_size(const py::tuple &state, size_t size)
{
    if (state.size() != size)
        throw std::runtime_error("Invalid state!");
}

// `value` converted to T by pybind11's rules. Every failure, None for a class type included
// (which pybind11 would report without any text) and an instance without a native object, becomes
// one cast_error that names what was converted, its Python type and the C++ type.
template <typename T> T cast_state_value(py::handle value, const std::string &what)
{
    if (!value.is_none()) {
        try {
            return value.cast<T>();
        } catch (const py::cast_error &) {
        } catch (const py::reference_cast_error &) {
        } catch (const uninitialised_instance &) {
        }
    }
    const std::string cpp_type = std::is_same<T, std::string>::value ? "std::string" : py::type_id<T>();
    throw py::cast_error("Unable to cast " + what + ", of type " +
                         py::str(py::type::handle_of(value)).cast<std::string>() + ", to C++ type '" + cpp_type + "'");
}

template <typename T> T state_item(const py::tuple &state, size_t index)
{
    return cast_state_value<T>(state[index], "item " + std::to_string(index) + " of the state");
}

} // namespace zumra_python
