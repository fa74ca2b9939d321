// Casters that refuse an instance without a native object: one made by __new__ alone (the
// first step of a pickle restore), left so by a restore or an __init__ that failed, or kept by
// Python code while its __init__ raised. pybind11 2.11 would hand such an instance to a method
// as freshly allocated raw storage (as `self` or as an argument by value or reference), and
// refuse it as a shared pointer only with a vague cast error. These casters raise a TypeError
// naming the class instead, before any native code reads the instance.
//
// __init__ and __setstate__ reach the instance through pybind11's value_and_holder, not through
// these casters, so they still give it its object.
//
// Every translation unit of the module must see these specialisations before it converts one
// of the classes, so the binding headers include this one first.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include <pybind11/pybind11.h>

#include <zumra_objects.hpp>
#include <zumra_tracker.hpp>

namespace zumra_python {

// A TypeError; a class of its own so that code converting values itself (the pickle restore)
// can tell it from other failures.
class uninitialised_instance : public pybind11::type_error {
  public:
    using pybind11::type_error::type_error;
};

// "<class> object is not initialized (...)", the class being the instance's own Python class.
std::string uninitialised_message(PyObject *instance);

// An object the instance refers to without holding it (the tracker singleton) has no holder, so
// only the value pointer tells.
inline bool holds_native_object(const pybind11::detail::value_and_holder &held)
{
    return held.value_ptr() != nullptr;
}

inline void require_native_object(const pybind11::detail::value_and_holder &held)
{
    if (!holds_native_object(held))
        throw uninitialised_instance(uninitialised_message(reinterpret_cast<PyObject *>(held.inst)));
}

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

} // namespace zumra_python

#define ZUMRA_INITIALISED_VALUE_CASTER(T)                                                                              \
    template <> class type_caster<T> : public zumra_python::initialised_value_caster<T> {}

#define ZUMRA_INITIALISED_CASTERS(T)                                                                                   \
    ZUMRA_INITIALISED_VALUE_CASTER(T);                                                                                 \
    template <> class type_caster<std::shared_ptr<T>> : public zumra_python::initialised_holder_caster<T> {}

namespace pybind11 {
namespace detail {

// Every class the module registers.
ZUMRA_INITIALISED_CASTERS(ZumraPoint);
ZUMRA_INITIALISED_CASTERS(ZumraBBox);
ZUMRA_INITIALISED_CASTERS(ZumraObject);
ZUMRA_INITIALISED_CASTERS(ZumraMainObject);
ZUMRA_INITIALISED_CASTERS(ZumraROI);
ZUMRA_INITIALISED_CASTERS(ZumraTileROI);
ZUMRA_INITIALISED_CASTERS(ZumraDetection);
ZUMRA_INITIALISED_CASTERS(ZumraClassification);
ZUMRA_INITIALISED_CASTERS(ZumraLandmarks);
ZUMRA_INITIALISED_CASTERS(ZumraMask);
ZUMRA_INITIALISED_CASTERS(ZumraDepthMask);
ZUMRA_INITIALISED_CASTERS(ZumraClassMask);
ZUMRA_INITIALISED_CASTERS(ZumraConfClassMask);
ZUMRA_INITIALISED_CASTERS(ZumraMatrix);
ZUMRA_INITIALISED_CASTERS(ZumraUniqueID);
ZUMRA_INITIALISED_CASTERS(ZumraUserMeta);
ZUMRA_INITIALISED_CASTERS(ZumraTensor);
// Held by std::unique_ptr: only `self` and by-value arguments reach them.
ZUMRA_INITIALISED_VALUE_CASTER(ZumraTrackerParams);
ZUMRA_INITIALISED_VALUE_CASTER(ZumraTracker);

} // namespace detail
} // namespace pybind11

#undef ZUMRA_INITIALISED_CASTERS
#undef ZUMRA_INITIALISED_VALUE_CASTER
