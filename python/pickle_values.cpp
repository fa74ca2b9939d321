// States of the classes without sub-objects of their own kind: ZumraPoint, ZumraBBox,
// ZumraUniqueID, ZumraUserMeta and ZumraClassification.
#include <memory>
#include <string>

#include "pickling.hpp"

namespace zumra_python {

// Items are converted into locals first, in item order, so a bad state always reports its
// first bad item. Value types are moved into the instance, so Python subclasses restore too.
void add_pickling(PointClass &cls)
{
    def_pickle(
        cls,
        [](const ZumraPoint &point) { return py::make_tuple(point.x(), point.y(), point.confidence()); },
        [](const py::tuple &state) {
            require_state_size(state, 3);
            float x = state_item<float>(state, 0);
            float y = state_item<float>(state, 1);
            float confidence = state_item<float>(state, 2);
            return ZumraPoint(x, y, confidence);
        });
}

void add_pickling(BBoxClass &cls)
{
    def_pickle(
        cls,
        [](const ZumraBBox &box) { return py::make_tuple(box.xmin(), box.ymin(), box.width(), box.height()); },
        [](const py::tuple &state) {
            require_state_size(state, 4);
            float xmin = state_item<float>(state, 0);
            float ymin = state_item<float>(state, 1);
            float width = state_item<float>(state, 2);
            float height = state_item<float>(state, 3);
            return ZumraBBox(xmin, ymin, width, height);
        });
}

// Only the id is saved: a restored unique ID is always a tracking ID.
void add_pickling(UniqueIDClass &cls)
{
    def_pickle(cls, [](const ZumraUniqueID &unique_id) { return py::make_tuple(unique_id.get_id()); },
               [](const py::tuple &state) {
                   require_state_size(state, 1);
                   return std::make_unique<ZumraUniqueID>(state_item<int>(state, 0));
               });
}

void add_pickling(UserMetaClass &cls)
{
    def_pickle(
        cls,
        [](ZumraUserMeta &meta) {
            return py::make_tuple(meta.get_user_int(), meta.get_user_string(), meta.get_user_float());
        },
        [](const py::tuple &state) {
            require_state_size(state, 3);
            int user_int = state_item<int>(state, 0);
            std::string user_string = state_item<std::string>(state, 1);
            float user_float = state_item<float>(state, 2);
            return std::make_unique<ZumraUserMeta>(user_int, std::move(user_string), user_float);
        });
}

void add_pickling(ClassificationClass &cls)
{
    def_pickle(
        cls,
        [](ZumraClassification &classification) {
            return py::make_tuple(classification.get_classification_type(), classification.get_class_id(),
                                  classification.get_label(), classification.get_confidence());
        },
        [](const py::tuple &state) {
            require_state_size(state, 4);
            std::string classification_type = state_item<std::string>(state, 0);
            int class_id = state_item<int>(state, 1);
            std::string label = state_item<std::string>(state, 2);
            float confidence = state_item<float>(state, 3);
            return std::make_unique<ZumraClassification>(classification_type, class_id, std::move(label),
                                                         confidence);
        });
}

} // namespace zumra_python
