// The native types of objects that Python builds for its own subclasses of the metadata classes
// (and of every ZumraObject, ZumraMainObject and ZumraMask built from Python). Their get_type asks
// the Python override while the object's Python part lives, else answers as the model does.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <pybind11/pybind11.h>

#include <zumra_objects.hpp>

#include "interpreter_exit.hpp"
#include "pybind11_internals.hpp"

namespace zumra_python {

// The answer of the object's Python get_type override, or nothing when there is none.
//
// get_type may run on native pipeline threads: interpreter_lock takes the interpreter lock,
// making a thread state for this call when the thread has none, and gives both back when this
// returns or throws, so the model's own answer never runs under the interpreter lock (and no
// thread waits for it while holding a model mutex). Once the interpreter is exiting, such a
// thread is refused the lock and gets the model's answer. pybind11's lookup ignores the
// registered class's own get_type binding and a call made from inside this object's Python
// get_type, so an override may call its base's get_type without recursing; an instance that is
// being destroyed has no override any more.
//
// The override and its result are held as bare references: a Python thread that CPython ends
// inside the override (a daemon thread, once the interpreter is finalizing) unwinds through this
// frame without the lock, and must not touch Python on its way.
template <typename Model> std::optional<zumra_object_t> python_get_type(const Model *self)
{
    interpreter_lock lock;
    if (!lock)
        return std::nullopt;
    forget_dying_instances(self);
    PyObject *override = pybind11::get_override(self, "get_type").release().ptr();
    if (override == nullptr)
        return std::nullopt;
    PyObject *answer = PyObject_CallObject(override, nullptr);
    Py_DECREF(override);
    if (answer == nullptr)
        throw pybind11::error_already_set();
    auto kind = pybind11::reinterpret_steal<pybind11::object>(answer);
    // Checked here: pybind11 would cast None to a reference_cast_error, which its dispatcher
    // takes for an argument mismatch of the Python call that asked (a misleading TypeError).
    if (!pybind11::isinstance<zumra_object_t>(kind))
        throw pybind11::cast_error("Unable to cast Python instance of type " +
                                   pybind11::str(pybind11::type::handle_of(kind)).cast<std::string>() +
                                   " to C++ type 'zumra_object_t'");
    return kind.cast<zumra_object_t>();
}

} // namespace zumra_python

// The model class first, so that the model part starts at the trampoline's address: pybind11
// and __repr__ read it through a pointer to the model class. The weak self-link of the second
// base stays empty, since every holder is a shared pointer to the model class.
#define ZUMRA_DECLARE_GLUE(Model, native_answer)                                                                       \
    class __##Model##Glue : public Model, public std::enable_shared_from_this<__##Model##Glue> {                       \
      public:                                                                                                          \
        using Model::Model;                                                                                            \
        zumra_object_t get_type() override                                                                             \
        {                                                                                                              \
            if (auto kind = zumra_python::python_get_type<Model>(this))                                                \
                return *kind;                                                                                          \
            native_answer;                                                                                             \
        }                                                                                                              \
    }

#define ZUMRA_DECLARE_CONCRETE_GLUE(Model) ZUMRA_DECLARE_GLUE(Model, return Model::get_type())
#define ZUMRA_DECLARE_ABSTRACT_GLUE(Model)                                                                             \
    ZUMRA_DECLARE_GLUE(Model, pybind11::pybind11_fail("Tried to call pure virtual function \"" #Model "::get_type\""))

ZUMRA_DECLARE_ABSTRACT_GLUE(ZumraObject);
ZUMRA_DECLARE_ABSTRACT_GLUE(ZumraMainObject);
ZUMRA_DECLARE_CONCRETE_GLUE(ZumraROI);
ZUMRA_DECLARE_CONCRETE_GLUE(ZumraTileROI);
ZUMRA_DECLARE_CONCRETE_GLUE(ZumraDetection);
ZUMRA_DECLARE_CONCRETE_GLUE(ZumraClassification);
ZUMRA_DECLARE_CONCRETE_GLUE(ZumraLandmarks);
ZUMRA_DECLARE_ABSTRACT_GLUE(ZumraMask);
ZUMRA_DECLARE_CONCRETE_GLUE(ZumraDepthMask);
ZUMRA_DECLARE_CONCRETE_GLUE(ZumraClassMask);
ZUMRA_DECLARE_CONCRETE_GLUE(ZumraConfClassMask);
ZUMRA_DECLARE_CONCRETE_GLUE(ZumraMatrix);
ZUMRA_DECLARE_CONCRETE_GLUE(ZumraUniqueID);
ZUMRA_DECLARE_CONCRETE_GLUE(ZumraUserMeta);

#undef ZUMRA_DECLARE_GLUE
#undef ZUMRA_DECLARE_CONCRETE_GLUE
#undef ZUMRA_DECLARE_ABSTRACT_GLUE
