// Functions that add to, move out of and remove from a region's sub-objects. Every addition goes
// through ZumraROI::add_object, so sub-regions take the receiving region's box and stream ID.
// None is atomic: each step locks one object and releases it before the next.
//
// An empty `roi` or `parent_roi` is refused with std::invalid_argument before anything changes.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zumra_common_queries.hpp"

namespace zumra_common {

inline ZumraBBox create_flattened_bbox(const ZumraBBox &bbox, const ZumraBBox &parent_bbox)
{
    return nest_bbox(bbox, parent_bbox);
}

// The region's box lands on the new detection's scaling box twice: once here and once more in
// ZumraROI::add_object. Kept so, because the platform libraries compute the same boxes.
inline std::shared_ptr<ZumraDetection> add_detection(std::shared_ptr<ZumraROI> roi, ZumraBBox bbox, std::string label,
                                                     float confidence, int class_id = -1)
{
    detail::require_roi(roi, "add_detection");
    auto detection = std::make_shared<ZumraDetection>(bbox, class_id, label, confidence);
    detection->set_scaling_bbox(roi->get_bbox());
    roi->add_object(detection);
    return detection;
}

// Adds new copies, never the given detections themselves.
inline void add_detections(std::shared_ptr<ZumraROI> roi, std::vector<ZumraDetection> detections)
{
    detail::require_roi(roi, "add_detections");
    for (const auto &detection : detections) {
        ZumraDetection copy(detection);
        roi->add_object(std::make_shared<ZumraDetection>(copy));
    }
}

inline void add_classification(std::shared_ptr<ZumraROI> roi, std::string type, std::string label, float confidence,
                               int class_id = -1)
{
    detail::require_roi(roi, "add_classification");
    roi->add_object(std::make_shared<ZumraClassification>(type, class_id, std::move(label), confidence));
}

// Moves the sub-regions of `roi` that answer `filter_type` to the end of `parent_roi`, their
// boxes re-expressed in the frame of `roi`'s own box. Another thread or a get_type override may
// change `roi`'s list meanwhile, so each removal takes the moved object itself: at its position
// in the walk list while it stands there, else wherever it stands, and nothing once it is gone.
inline void flatten_zumra_roi(std::shared_ptr<ZumraROI> roi, std::shared_ptr<ZumraROI> parent_roi,
                              zumra_object_t filter_type)
{
    detail::require_roi(roi, "flatten_zumra_roi");
    detail::require_roi(parent_roi, "flatten_zumra_roi", "parent_roi");
    auto walk = roi->get_objects();
    unsigned int i = 0;
    while (i < walk.size()) {
        std::shared_ptr<ZumraROI> sub;
        if (walk[i]->get_type() == filter_type)
            sub = std::dynamic_pointer_cast<ZumraROI>(walk[i]);
        if (!sub) {
            ++i;
            continue;
        }
        const ZumraBBox roi_bbox = roi->get_bbox();
        sub->set_bbox(create_flattened_bbox(sub->get_bbox(), roi_bbox));
        parent_roi->add_object(sub);
        // Into itself, the entry just appended is the one to keep.
        roi->remove_one_entry(i, walk[i], parent_roi == roi);
        walk.erase(walk.begin() + i);
    }
}

// Exact type match; an empty type removes only classifications whose type is empty.
inline void remove_classifications(std::shared_ptr<ZumraROI> roi, std::string classification_type)
{
    detail::require_roi(roi, "remove_classifications");
    // All matches are found before the first removal, so a failing type read removes nothing.
    const auto matches = detail::classifications_of_type(roi, classification_type);
    for (const auto &classification : matches)
        roi->remove_object(classification);
}

} // namespace zumra_common
