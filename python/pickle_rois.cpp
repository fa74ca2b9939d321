// States of the classes that hold other objects or per-point data: ZumraLandmarks,
// ZumraDepthMask, ZumraROI and ZumraDetection. A ROI's state carries its sub-objects as their
// Python objects, which the pickler saves with their own states; the restore rebuilds copies
// of the kinds below, recognised by their Python type text, and drops every other kind.
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "derived_instance_guard.hpp"
#include "pickling.hpp"

namespace zumra_python {

namespace {

// Restored trees are refused beyond this many levels of regions: releasing a tree recurses
// once per level, and a crafted state could otherwise nest deep enough to overflow the stack.
// Real frames nest a handful of levels, and the pickler itself stops near 300 levels.
constexpr size_t max_restored_nesting = 1000;

[[noreturn]] void throw_too_deep()
{
    PyErr_SetString(PyExc_RecursionError, ("The state nests regions deeper than " +
                                           std::to_string(max_restored_nesting) + " levels")
                                              .c_str());
    throw py::error_already_set();
}

// Levels of main objects from `root` down, root included. Each object is walked once, its list
// copied under its own mutex only; an entry that leads back into the path walked (a cycle) adds
// nothing. The walk is iterative and stops with RecursionError once a path passes `limit`.
size_t nesting_depth(const std::shared_ptr<ZumraMainObject> &root, size_t limit)
{
    struct Level {
        std::shared_ptr<ZumraMainObject> object;
        std::vector<std::shared_ptr<ZumraObject>> children;
        size_t next_child;
        size_t deepest_below;
    };
    std::map<std::shared_ptr<ZumraMainObject>, size_t> finished; // holds them, so no address is reused
    std::set<std::shared_ptr<ZumraMainObject>> on_path;
    std::vector<Level> path;
    auto enter = [&](std::shared_ptr<ZumraMainObject> object) {
        if (path.size() == limit)
            throw_too_deep();
        on_path.insert(object);
        std::vector<std::shared_ptr<ZumraObject>> children = object->get_objects();
        path.push_back({std::move(object), std::move(children), 0, 0});
    };
    enter(root);
    while (true) {
        Level &level = path.back();
        if (level.next_child < level.children.size()) {
            auto child = std::dynamic_pointer_cast<ZumraMainObject>(level.children[level.next_child++]);
            if (!child || on_path.count(child))
                continue;
            auto done = finished.find(child);
            if (done != finished.end())
                level.deepest_below = std::max(level.deepest_below, done->second);
            else
                enter(std::move(child)); // invalidates `level`
            continue;
        }
        const size_t depth = level.deepest_below + 1;
        on_path.erase(level.object);
        finished.emplace(std::move(level.object), depth);
        path.pop_back();
        if (path.empty())
            return depth;
        path.back().deepest_below = std::max(path.back().deepest_below, depth);
    }
}

// A sub-object converted to its class and copied under its own mutex, which is released
// before the copy is added anywhere: never two mutexes at once.
template <typename T> std::shared_ptr<T> locked_copy(py::handle element)
{
    auto source = cast_state_value<std::shared_ptr<T>>(element, "a sub-object of the state");
    if (!source)
        throw py::cast_error("A sub-object of the state holds no native object");
    return std::make_shared<T>(copy_under_own_lock(*source));
}

template <typename T> std::shared_ptr<ZumraObject> copy_of_sub_object(py::handle element)
{
    return locked_copy<T>(element);
}

// A detection copy shares the element's sub-objects, so it nests as deep as the element does.
template <> std::shared_ptr<ZumraObject> copy_of_sub_object<ZumraDetection>(py::handle element)
{
    std::shared_ptr<ZumraDetection> copy = locked_copy<ZumraDetection>(element);
    nesting_depth(copy, max_restored_nesting - 1); // the restored region above it is one more level
    return copy;
}

struct RestorableKind {
    const char *type_text; // searched for in str(type(element)); the first match decides
    std::shared_ptr<ZumraObject> (*copy)(py::handle element);
};

const RestorableKind restorable_kinds[] = {
    {"zumra.ZumraDetection", copy_of_sub_object<ZumraDetection>},
    {"zumra.ZumraLandmarks", copy_of_sub_object<ZumraLandmarks>},
    {"zumra.ZumraClassification", copy_of_sub_object<ZumraClassification>},
    {"zumra.ZumraDepthMask", copy_of_sub_object<ZumraDepthMask>},
    {"zumra.ZumraUniqueID", copy_of_sub_object<ZumraUniqueID>},
};

// (scaling box, box, sub-objects, tensors); each read is one locked accessor call.
py::tuple create_tuple_from_zumra_roi(ZumraROI &roi)
{
    ZumraBBox scaling_bbox = roi.get_scaling_bbox();
    ZumraBBox bbox = roi.get_bbox();
    std::vector<std::shared_ptr<ZumraObject>> objects = roi.get_objects();
    std::vector<std::shared_ptr<ZumraTensor>> tensors = roi.get_tensors();
    return py::make_tuple(scaling_bbox, bbox, objects, tensors);
}

// Applies items 0 and 2 of a ROI state to `roi`, built just before by the caller and not yet
// shared. Does not test the length: a missing item raises Python's IndexError. Copies go in
// through ZumraROI::add_object, which composes this ROI's box onto a detection copy's scaling
// box. Elements of other kinds are skipped.
void load_tuple_to_zumra_roi(const py::tuple &state, ZumraROI &roi)
{
    roi.set_scaling_bbox(state_item<ZumraBBox>(state, 0));
    for (py::handle element : py::iter(state[2])) {
        const std::string type_text = py::str(py::type::handle_of(element)).cast<std::string>();
        for (const RestorableKind &kind : restorable_kinds) {
            if (type_text.find(kind.type_text) != std::string::npos) {
                roi.add_object(kind.copy(element));
                break;
            }
        }
    }
}

} // namespace

void add_pickling(LandmarksClass &cls)
{
    cls.def(py::pickle(
        [](ZumraLandmarks &landmarks) {
            return py::make_tuple(landmarks.get_landmarks_type(), landmarks.get_points(), landmarks.get_threshold(),
                                  landmarks.get_pairs());
        },
        [](const py::tuple &state) {
            require_state_size(state, 4);
            std::string type = state_item<std::string>(state, 0);
            std::vector<ZumraPoint> points = state_item<std::vector<ZumraPoint>>(state, 1);
            float threshold = state_item<float>(state, 2);
            std::vector<std::pair<int, int>> pairs = state_item<std::vector<std::pair<int, int>>>(state, 3);
            return std::make_unique<ZumraLandmarks>(std::move(type), std::move(points), threshold, std::move(pairs));
        }));
}

// The sizes are taken as given, as the constructor takes them; the buffer view checks them
// against the data before it exposes anything.
void add_pickling(DepthMaskClass &cls)
{
    cls.def(py::pickle(
        [](const ZumraDepthMask &mask) {
            return py::make_tuple(mask.get_data(), mask.get_width(), mask.get_height(), mask.get_transparency());
        },
        [](const py::tuple &state) {
            require_state_size(state, 4);
            std::vector<float> data = state_item<std::vector<float>>(state, 0);
            int width = state_item<int>(state, 1);
            int height = state_item<int>(state, 2);
            float transparency = state_item<float>(state, 3);
            return std::make_unique<ZumraDepthMask>(std::move(data), width, height, transparency);
        }));
}

void add_pickling(ROIClass &cls)
{
    cls.def(py::pickle([](ZumraROI &roi) { return create_tuple_from_zumra_roi(roi); },
                       [](const py::tuple &state) {
                           require_state_size(state, 4);
                           auto roi = std::make_unique<ZumraROI>(state_item<ZumraBBox>(state, 1));
                           load_tuple_to_zumra_roi(state, *roi);
                           return roi;
                       }));
    // A tile inherits this method, and a restore into its instance would abort the interpreter.
    refuse_derived_instances(cls, "__setstate__", PyExc_RuntimeError,
                             "ZumraROI.__setstate__ cannot restore a %s: only ZumraROI and its Python subclasses are "
                             "restored from a ROI state");
}

// (box, class id, label, confidence, the detection's own ROI state); on restore the ROI state's
// box and tensors are not read.
void add_pickling(DetectionClass &cls)
{
    cls.def(py::pickle(
        [](ZumraDetection &detection) {
            py::tuple roi_state = create_tuple_from_zumra_roi(detection);
            float confidence = detection.get_confidence();
            std::string label = detection.get_label();
            int class_id = detection.get_class_id();
            ZumraBBox bbox = detection.get_bbox();
            return py::make_tuple(bbox, class_id, label, confidence, roi_state);
        },
        [](const py::tuple &state) {
            require_state_size(state, 5);
            ZumraBBox bbox = state_item<ZumraBBox>(state, 0);
            int class_id = state_item<int>(state, 1);
            std::string label = state_item<std::string>(state, 2);
            float confidence = state_item<float>(state, 3);
            auto detection = std::make_unique<ZumraDetection>(bbox, class_id, label, confidence);
            py::object roi_item = state[4];
            py::tuple roi_state(roi_item); // any iterable, as Python's tuple() takes it
            load_tuple_to_zumra_roi(roi_state, *detection);
            return detection;
        }));
}

} // namespace zumra_python
