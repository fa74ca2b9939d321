// States of the classes that hold other objects or per-point data: ZumraLandmarks,
// ZumraDepthMask, ZumraROI and ZumraDetection. A ROI's state carries its sub-objects as their
// Python objects, which the pickler saves with their own states; the restore rebuilds copies
// of the kinds below, recognised by their Python type text, and drops every other kind.
#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "derived_instance_guard.hpp"
#include "pickling.hpp"

namespace zumra_python {

namespace {

// The pickler cannot write regions nested deeper than its own recursion allows (a few hundred
// levels), so deeper nesting built by restores comes only from crafted data, and is refused
// beyond this many levels. Only levels that restores built count: a shallow copy shares the
// regions below the detections it copies, and works at any depth.
constexpr size_t max_restored_nesting = 1000;

[[noreturn]] void throw_too_deep()
{
    PyErr_SetString(PyExc_RecursionError, ("The state nests regions deeper than " +
                                           std::to_string(max_restored_nesting) + " levels")
                                              .c_str());
    throw py::error_already_set();
}

// How many levels of regions restores built, for each detection copy that a restore made: the
// copy's own level and the restored ones below it. Entries of copies that have died are swept
// once the table has doubled since the last sweep. Used with the interpreter lock held.
class RestoredLevels {
  public:
    // The levels of a copy of `source`: its own and the deepest restored one among its sub-objects.
    size_t of(ZumraDetection &source) const
    {
        size_t below = 0;
        for (const auto &child : source.get_objects()) {
            auto found = m_levels.find(child.get());
            if (found != m_levels.end() && !found->second.copy.expired())
                below = std::max(below, found->second.levels);
        }
        return below + 1;
    }

    void remember(const std::shared_ptr<ZumraDetection> &copy, size_t levels)
    {
        if (m_levels.size() >= 2 * m_size_after_sweep) {
            for (auto entry = m_levels.begin(); entry != m_levels.end();)
                entry = entry->second.copy.expired() ? m_levels.erase(entry) : std::next(entry);
            m_size_after_sweep = std::max<size_t>(m_levels.size(), 64);
        }
        m_levels[copy.get()] = {copy, levels};
    }

  private:
    struct Entry {
        std::weak_ptr<ZumraObject> copy; // tells a live entry from one whose address was reused
        size_t levels;
    };
    std::unordered_map<const ZumraObject *, Entry> m_levels;
    size_t m_size_after_sweep = 64;
};

RestoredLevels &restored_levels()
{
    static auto *levels = new RestoredLevels(); // never destroyed: restores may run until exit
    return *levels;
}

// A sub-object converted to its class and copied under its own mutex, which is released
// before the copy is added anywhere: never two mutexes at once.
template <typename T> std::shared_ptr<T> locked_copy(py::handle element)
{
    auto source = cast_state_value<std::shared_ptr<T>>(element, "a sub-object of the state");
    return std::make_shared<T>(copy_under_own_lock(*source));
}

template <typename T> std::shared_ptr<ZumraObject> copy_of_sub_object(py::handle element)
{
    return locked_copy<T>(element);
}

// A detection copy shares the element's sub-objects, so it holds as many restored levels as the
// element does; the region being restored adds one more.
template <> std::shared_ptr<ZumraObject> copy_of_sub_object<ZumraDetection>(py::handle element)
{
    std::shared_ptr<ZumraDetection> copy = locked_copy<ZumraDetection>(element);
    const size_t levels = restored_levels().of(*copy);
    if (levels + 1 > max_restored_nesting)
        throw_too_deep();
    restored_levels().remember(copy, levels);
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
    def_pickle(
        cls,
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
        });
}

// The sizes are taken as given, as the constructor takes them; the buffer view checks them
// against the data before it exposes anything.
void add_pickling(DepthMaskClass &cls)
{
    def_pickle(
        cls,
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
        });
}

void add_pickling(ROIClass &cls)
{
    def_pickle(cls, [](ZumraROI &roi) { return create_tuple_from_zumra_roi(roi); },
               [](const py::tuple &state) {
                   require_state_size(state, 4);
                   auto roi = std::make_unique<ZumraROI>(state_item<ZumraBBox>(state, 1));
                   load_tuple_to_zumra_roi(state, *roi);
                   return roi;
               });
    // A tile inherits this method, and a restore into its instance would abort the interpreter.
    refuse_derived_instances(cls, "__setstate__", PyExc_RuntimeError,
                             "ZumraROI.__setstate__ cannot restore a %s: only ZumraROI and its Python subclasses are "
                             "restored from a ROI state");
}

// (box, class id, label, confidence, the detection's own ROI state); on restore the ROI state's
// box and tensors are not read.
void add_pickling(DetectionClass &cls)
{
    def_pickle(
        cls,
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
        });
}

} // namespace zumra_python
