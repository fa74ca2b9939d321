#include "kept_objects.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "zumra_common.hpp"

namespace zumra_tracking {

namespace {

// A plain append: ZumraROI::add_object would nest the detection's box into a carried region's
// scaling box once more on every frame.
void append(const std::shared_ptr<ZumraDetection> &detection, std::shared_ptr<ZumraObject> obj)
{
    static_cast<ZumraMainObject &>(*detection).add_object(std::move(obj));
}

bool holds(const std::vector<std::shared_ptr<ZumraObject>> &objects, const std::shared_ptr<ZumraObject> &obj)
{
    return std::find(objects.begin(), objects.end(), obj) != objects.end();
}

} // namespace

KeptObject describe(std::shared_ptr<ZumraObject> object)
{
    const zumra_object_t kind = object->get_type();
    std::string classification_type;
    if (auto classification = std::dynamic_pointer_cast<ZumraClassification>(object))
        classification_type = classification->get_classification_type();
    return {std::move(object), kind, std::move(classification_type)};
}

std::vector<KeptObject> classifications_of(const std::shared_ptr<ZumraDetection> &detection)
{
    std::vector<KeptObject> found;
    for (auto &classification : zumra_common::get_zumra_classifications(detection)) {
        if (classification) // an object that only claims the kind has no type to go by
            found.push_back({classification, ZUMRA_CLASSIFICATION, classification->get_classification_type()});
    }
    return found;
}

void give_tracking_id(const std::shared_ptr<ZumraDetection> &detection, const std::shared_ptr<ZumraUniqueID> &id)
{
    const auto existing = zumra_common::get_zumra_track_id(detection);
    // The first one of the track's value stays, unless it is listed twice: removing the repeat
    // removes every entry of that object.
    std::shared_ptr<ZumraUniqueID> stays;
    auto same_value = std::find_if(existing.begin(), existing.end(),
                                   [&](const std::shared_ptr<ZumraUniqueID> &e) { return e->get_id() == id->get_id(); });
    if (same_value != existing.end() && std::count(existing.begin(), existing.end(), *same_value) == 1)
        stays = *same_value;
    for (const auto &entry : existing) {
        if (entry != stays)
            detection->remove_object(entry);
    }
    if (!stays)
        append(detection, id);
}

void attach_kept_objects(const std::shared_ptr<ZumraDetection> &detection, const std::vector<KeptObject> &kept,
                         const std::vector<zumra_object_t> &blacklist)
{
    const auto present = detection->get_objects();
    std::set<std::string> present_types;
    for (const auto &classification : classifications_of(detection))
        present_types.insert(classification.classification_type);

    for (const auto &entry : kept) {
        if (std::find(blacklist.begin(), blacklist.end(), entry.kind) != blacklist.end() ||
            holds(present, entry.object))
            continue;
        if (entry.kind == ZUMRA_CLASSIFICATION && present_types.count(entry.classification_type))
            continue;
        append(detection, entry.object);
    }
}

} // namespace zumra_tracking
