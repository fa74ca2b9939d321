// The native types of objects that Python builds for its own subclasses of the metadata classes
// (and of every ZumraObject, ZumraMainObject and ZumraMask built from Python). Their get_type asks
// the Python override while the object's Python part lives, else answers as the model does.
//
// get_type may run on native pipeline threads. pybind11's override machinery handles that:
// gil_scoped_acquire takes the interpreter lock (making a thread state when the thread has none)
// only for the override lookup and call, and gives both back before the model's own answer runs,
// so no thread waits for the interpreter lock under a model mutex. The lookup ignores the
// registered class's own binding and a call made from inside the object's own Python get_type,
// so an override may call its base class's get_type without recursing.
#pragma once

#include <memory>

#include <pybind11/pybind11.h>

#include <zumra_objects.hpp>

// The model class first, so that the model part starts at the trampoline's address: pybind11
// and __repr__ read it through a pointer to the model class. The weak self-link of the second
// base stays empty, since every holder is a shared pointer to the model class.
#define ZUMRA_DECLARE_GLUE(Model)                                                                                      \
    class __##Model##Glue : public Model, public std::enable_shared_from_this<__##Model##Glue> {                       \
      public:                                                                                                          \
        using Model::Model;                                                                                            \
        zumra_object_t get_type() override { PYBIND11_OVERRIDE(zumra_object_t, Model, get_type, ); }                   \
    }

// For the abstract classes: without an override, a std::runtime_error
// "Tried to call pure virtual function \"Model::get_type\"".
#define ZUMRA_DECLARE_ABSTRACT_GLUE(Model)                                                                             \
    class __##Model##Glue : public Model, public std::enable_shared_from_this<__##Model##Glue> {                       \
      public:                                                                                                          \
        using Model::Model;                                                                                            \
        zumra_object_t get_type() override { PYBIND11_OVERRIDE_PURE(zumra_object_t, Model, get_type, ); }              \
    }

ZUMRA_DECLARE_ABSTRACT_GLUE(ZumraObject);
ZUMRA_DECLARE_ABSTRACT_GLUE(ZumraMainObject);
ZUMRA_DECLARE_GLUE(ZumraROI);
ZUMRA_DECLARE_GLUE(ZumraTileROI);
ZUMRA_DECLARE_GLUE(ZumraDetection);
ZUMRA_DECLARE_GLUE(ZumraClassification);
ZUMRA_DECLARE_GLUE(ZumraLandmarks);
ZUMRA_DECLARE_ABSTRACT_GLUE(ZumraMask);
ZUMRA_DECLARE_GLUE(ZumraDepthMask);
ZUMRA_DECLARE_GLUE(ZumraClassMask);
ZUMRA_DECLARE_GLUE(ZumraConfClassMask);
ZUMRA_DECLARE_GLUE(ZumraMatrix);
ZUMRA_DECLARE_GLUE(ZumraUniqueID);
ZUMRA_DECLARE_GLUE(ZumraUserMeta);

#undef ZUMRA_DECLARE_GLUE
#undef ZUMRA_DECLARE_ABSTRACT_GLUE
