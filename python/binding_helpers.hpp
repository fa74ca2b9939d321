// Binding helpers shared by every registration file: the class types of the seventeen metadata
// classes, the argument annotation that refuses None, and the text form of objects. Includes
// pybind11's STL casters, so that every file converts vectors, pairs and strings alike.
//
// Constructors use def_init<...>() (pybind11_internals.hpp), which builds what py::init<...>()
// builds for each class: the model class when Python instantiates the registered class itself,
// its trampoline for a Python subclass, and always the trampoline when the model class is
// abstract.
#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <pybind11/pybind11.h>

#include "initialised_casters.hpp"

#include <pybind11/stl.h>

#include <zumra_objects.hpp>

#include "trampolines.hpp"

namespace zumra_python {

namespace py = pybind11;

using PointClass = py::class_<ZumraPoint, std::shared_ptr<ZumraPoint>>;
using BBoxClass = py::class_<ZumraBBox, std::shared_ptr<ZumraBBox>>;
using ObjectClass = py::class_<ZumraObject, std::shared_ptr<ZumraObject>, __ZumraObjectGlue>;
using MainObjectClass = py::class_<ZumraMainObject, ZumraObject, std::shared_ptr<ZumraMainObject>, __ZumraMainObjectGlue>;
using ROIClass = py::class_<ZumraROI, ZumraMainObject, std::shared_ptr<ZumraROI>, __ZumraROIGlue>;
using TileROIClass = py::class_<ZumraTileROI, ZumraROI, std::shared_ptr<ZumraTileROI>, __ZumraTileROIGlue>;
using DetectionClass = py::class_<ZumraDetection, ZumraROI, std::shared_ptr<ZumraDetection>, __ZumraDetectionGlue>;
using ClassificationClass =
    py::class_<ZumraClassification, ZumraObject, std::shared_ptr<ZumraClassification>, __ZumraClassificationGlue>;
using LandmarksClass = py::class_<ZumraLandmarks, ZumraObject, std::shared_ptr<ZumraLandmarks>, __ZumraLandmarksGlue>;
using MaskClass = py::class_<ZumraMask, ZumraObject, std::shared_ptr<ZumraMask>, __ZumraMaskGlue>;
using DepthMaskClass = py::class_<ZumraDepthMask, ZumraMask, std::shared_ptr<ZumraDepthMask>, __ZumraDepthMaskGlue>;
using ClassMaskClass = py::class_<ZumraClassMask, ZumraMask, std::shared_ptr<ZumraClassMask>, __ZumraClassMaskGlue>;
using ConfClassMaskClass =
    py::class_<ZumraConfClassMask, ZumraMask, std::shared_ptr<ZumraConfClassMask>, __ZumraConfClassMaskGlue>;
using MatrixClass = py::class_<ZumraMatrix, ZumraObject, std::shared_ptr<ZumraMatrix>, __ZumraMatrixGlue>;
using UniqueIDClass = py::class_<ZumraUniqueID, ZumraObject, std::shared_ptr<ZumraUniqueID>, __ZumraUniqueIDGlue>;
using UserMetaClass = py::class_<ZumraUserMeta, ZumraObject, std::shared_ptr<ZumraUserMeta>, __ZumraUserMetaGlue>;
using TensorClass = py::class_<ZumraTensor, std::shared_ptr<ZumraTensor>>;

// An argument that must not be None: metadata objects, tensors, boxes and points. pybind11
// would otherwise pass None on as an empty shared pointer (or fail late, with a cast error).
// Without a name the argument is positional only and shows as arg0, arg1, ... in signatures.
inline py::arg not_none(const char *name = nullptr) { return py::arg(name).none(false); }

// pybind11 turns a None in a list into an empty pointer: refused as arguments that do not
// convert, hence TypeError, before anything is done with the list.
template <typename T> void refuse_empty_items(const std::vector<std::shared_ptr<T>> &items)
{
    if (std::any_of(items.begin(), items.end(), [](const std::shared_ptr<T> &item) { return !item; }))
        refuse_arguments();
}

// A copy of a metadata object made while the object's own mutex is held. The model's copy
// constructors read their source unlocked, and an object handed in from Python may belong to a
// frame that pipeline threads edit meanwhile. No other mutex is held while it copies.
template <typename T> T copy_under_own_lock(const T &source)
{
    std::lock_guard<std::mutex> guard(*source.mutex);
    return T(source);
}

// Registers __repr__: "<zumra.ZumraROI(" + the native object's address in decimal + ")>". The
// address is that of the part of the registered class, so two Python objects that print the
// same number wrap the same native object, and subclasses print their registered class. An
// instance without a native object prints address 0, so that printing never fails.
template <typename Class> void def_repr(Class &cls)
{
    using Native = typename Class::type;
    const std::string name = cls.attr("__module__").template cast<std::string>() + "." +
                             cls.attr("__name__").template cast<std::string>();
    cls.def("__repr__", [name](py::handle self) {
        if (!py::isinstance<Native>(self))
            throw py::type_error(name + ".__repr__ needs a " + name + ", not " + Py_TYPE(self.ptr())->tp_name);
        unsigned long address = 0;
        try {
            address = reinterpret_cast<unsigned long>(&self.cast<const Native &>());
        } catch (const uninitialised_instance &) {
        }
        return "<" + name + "(" + std::to_string(address) + ")>";
    });
}

} // namespace zumra_python
