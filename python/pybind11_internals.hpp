// Every use the module makes of pybind11's and CPython's internals, gathered here. They rely on
// pybind11 2.11.1 (requirements/build.txt) and on CPython 3.8 to 3.12: an upgrade of either must
// re-check each of them.
//  - pybind11's instance layout (value_and_holder) and its type records (detail::type_info);
//  - its common base class of registered classes (pybind11_object) and its tp_new;
//  - its caster classes: load_impl and load_value of type_caster_base and copyable_holder_caster;
//  - detail::get_internals, which creates the shared binding state;
//  - reference_cast_error, which its dispatcher takes for arguments that do not convert;
//  - NumPy's array flags as pybind11 names them (detail::npy_api);
//  - CPython's PyWrapperDescrObject, whose d_base names the slot a wrapper wraps.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

namespace zumra_python {

// --- the binding state ----------------------------------------------------------------------

// Fetches the binding library's state shared by every pybind11 module of this interpreter, or
// creates it: its version decides with which other modules registered types are shared.
inline void fetch_binding_state() { pybind11::detail::get_internals(); }

// --- instances and their native objects -----------------------------------------------------

// A TypeError; a class of its own so that code converting values itself (the pickle restore)
// can tell it from other failures.
class uninitialised_instance : public pybind11::type_error {
  public:
    using pybind11::type_error::type_error;
};

// "<class> object is not initialized: ...", the class being the instance's own Python class.
std::string uninitialised_message(PyObject *instance);

// An instance made by __new__ alone, or left by an __init__ or restore that failed, has no value.
// (The holder tells nothing: an object the instance refers to without holding it, the tracker
// singleton, has none.)
inline void require_native_object(const pybind11::detail::value_and_holder &held)
{
    if (held.value_ptr() == nullptr)
        throw uninitialised_instance(uninitialised_message(reinterpret_cast<PyObject *>(held.inst)));
}

// The type record of a registered class.
inline const pybind11::detail::type_info *registered_type_info(pybind11::handle cls)
{
    return pybind11::detail::get_type_info(reinterpret_cast<PyTypeObject *>(cls.ptr()));
}

// An instance of the class itself or of a Python subclass has a part of this class to fill; one of
// a registered derived class has not. False for objects that are no instance of the class at all.
inline bool lacks_part_of(PyObject *self, const pybind11::detail::type_info *class_info)
{
    if (!PyObject_TypeCheck(self, class_info->type))
        return false;
    auto *instance = reinterpret_cast<pybind11::detail::instance *>(self);
    return instance->get_value_and_holder(class_info, /*throw_if_missing=*/false).inst == nullptr;
}

// --- the common base class ----------------------------------------------------------------

// pybind11's common base of the registered classes (pybind11_object) throws through CPython, and
// so aborts, when asked for an instance of a class without any registered class among its bases:
// the base itself, which copyreg._reduce_ex calls for pickle protocols 0 and 1, or a Python
// subclass of it. After this call such a class raises TypeError instead; every other class is
// instantiated as before. The base is shared by every module of this binding state, so the
// classes that already copied its tp_new are switched over too, or CPython would find their
// __new__ unsafe.
void refuse_instances_without_registered_class();

// --- casters that refuse instances without a native object ----------------------------------
// pybind11 2.11 would hand such an instance to a method as freshly allocated raw storage (as
// `self` or as an argument by value or reference), and refuse it as a shared pointer only with a
// vague cast error. These raise uninitialised_instance first. __init__ and __setstate__ reach the
// instance through value_and_holder, not through casters, so they still give it its object.

// `self` and arguments taken by value, reference or pointer.
template <typename T> class initialised_value_caster : public pybind11::detail::type_caster_base<T> {
  public:
    bool load(pybind11::handle src, bool convert)
    {
        return this->template load_impl<initialised_value_caster>(src, convert);
    }

    void load_value(pybind11::detail::value_and_holder &&held)
    {
        require_native_object(held);
        pybind11::detail::type_caster_base<T>::load_value(std::move(held));
    }
};

// Arguments taken as std::shared_ptr.
template <typename T>
class initialised_holder_caster : public pybind11::detail::copyable_holder_caster<T, std::shared_ptr<T>> {
    using base = pybind11::detail::copyable_holder_caster<T, std::shared_ptr<T>>;

  public:
    bool load(pybind11::handle src, bool convert)
    {
        return this->template load_impl<initialised_holder_caster>(src, convert);
    }

    bool load_value(pybind11::detail::value_and_holder &&held)
    {
        require_native_object(held);
        return base::load_value(std::move(held));
    }
};

// --- overload dispatch ----------------------------------------------------------------------

// Thrown from inside a bound function, it makes pybind11's dispatcher treat the call as one whose
// arguments do not convert: the next overload is tried, and TypeError raised when none fits.
[[noreturn]] inline void refuse_arguments() { throw pybind11::reference_cast_error(); }

// --- NumPy ----------------------------------------------------------------------------------

constexpr int numpy_aligned_and_writeable =
    pybind11::detail::npy_api::NPY_ARRAY_ALIGNED_ | pybind11::detail::npy_api::NPY_ARRAY_WRITEABLE_;

// --- CPython slot wrappers ------------------------------------------------------------------

// Since 3.12 a class also shows its buffer slots as __buffer__ and __release_buffer__, and the
// subclasses Python makes take their slots from those wrappers: after replacing a slot, its
// wrapper `name` is made anew around `function`. Nothing happens where there is no such wrapper.
void rewrap_slot(PyTypeObject *type, const char *name, void *function);

} // namespace zumra_python
