// Every class the module registers is converted by casters that refuse an instance without a
// native object with a TypeError naming its class (see pybind11_internals.hpp). Every translation
// unit of the module must see these specialisations before it converts one of the classes, so
// the binding headers include this one first.
#pragma once

#include <memory>

#include <zumra_objects.hpp>
#include <zumra_tracker.hpp>

#include "pybind11_internals.hpp"

#define ZUMRA_INITIALISED_VALUE_CASTER(T)                                                                              \
    template <> class type_caster<T> : public zumra_python::initialised_value_caster<T> {}

#define ZUMRA_INITIALISED_CASTERS(T)                                                                                   \
    ZUMRA_INITIALISED_VALUE_CASTER(T);                                                                                 \
    template <> class type_caster<std::shared_ptr<T>> : public zumra_python::initialised_holder_caster<T> {}

namespace pybind11 {
namespace detail {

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
