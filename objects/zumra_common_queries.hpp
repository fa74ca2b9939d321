// Read-only questions about the direct sub-objects of a region. Each takes the region's mutex
// only while its list is copied, asks kinds with no mutex held, and returns pointers to the
// region's own sub-objects, in list order.
//
// An empty `roi` is refused with std::invalid_argument.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "zumra_classification.hpp"
#include "zumra_detection.hpp"
#include "zumra_landmarks.hpp"
#include "zumra_roi.hpp"
#include "zumra_tile_roi.hpp"
#include "zumra_unique_id.hpp"

namespace zumra_common {
namespace detail {

inline void require_roi(const std::shared_ptr<ZumraROI> &roi, const char *function, const char *argument = "roi")
{
    if (!roi)
        throw std::invalid_argument(std::string(function) + ": " + argument + " is an empty pointer");
}

// The sub-objects that answer `kind`, cast to T. An object that answers the kind without being
// a T (a Python subclass overriding get_type) yields an empty pointer at its place.
template <typename T>
std::vector<std::shared_ptr<T>> objects_of_kind(const std::shared_ptr<ZumraROI> &roi, zumra_object_t kind)
{
    std::vector<std::shared_ptr<T>> result;
    for (const auto &obj : roi->get_objects_typed(kind))
        result.push_back(std::dynamic_pointer_cast<T>(obj));
    return result;
}

inline std::vector<std::shared_ptr<ZumraUniqueID>> unique_ids_in_mode(const std::shared_ptr<ZumraROI> &roi,
                                                                      zumra_unique_id_mode_t mode)
{
    std::vector<std::shared_ptr<ZumraUniqueID>> result;
    for (auto &id : objects_of_kind<ZumraUniqueID>(roi, ZUMRA_UNIQUE_ID)) {
        if (id && id->get_mode() == mode)
            result.push_back(std::move(id));
    }
    return result;
}

// Exact, case-sensitive match of the classification type; anything that is not a
// ZumraClassification never matches.
inline std::shared_ptr<ZumraClassification> classification_of_type(const std::shared_ptr<ZumraObject> &obj,
                                                                   const std::string &classification_type)
{
    auto classification = std::dynamic_pointer_cast<ZumraClassification>(obj);
    if (classification && classification->get_classification_type() == classification_type)
        return classification;
    return nullptr;
}

inline std::vector<std::shared_ptr<ZumraClassification>> classifications_of_type(const std::shared_ptr<ZumraROI> &roi,
                                                                                 const std::string &classification_type)
{
    std::vector<std::shared_ptr<ZumraClassification>> result;
    for (const auto &obj : roi->get_objects_typed(ZUMRA_CLASSIFICATION)) {
        if (auto classification = classification_of_type(obj, classification_type))
            result.push_back(std::move(classification));
    }
    return result;
}

} // namespace detail

inline std::vector<std::shared_ptr<ZumraDetection>> get_zumra_detections(std::shared_ptr<ZumraROI> roi)
{
    detail::require_roi(roi, "get_zumra_detections");
    return detail::objects_of_kind<ZumraDetection>(roi, ZUMRA_DETECTION);
}

inline std::vector<std::shared_ptr<ZumraTileROI>> get_zumra_tiles(std::shared_ptr<ZumraROI> roi)
{
    detail::require_roi(roi, "get_zumra_tiles");
    return detail::objects_of_kind<ZumraTileROI>(roi, ZUMRA_TILE);
}

inline std::vector<std::shared_ptr<ZumraLandmarks>> get_zumra_landmarks(std::shared_ptr<ZumraROI> roi)
{
    detail::require_roi(roi, "get_zumra_landmarks");
    return detail::objects_of_kind<ZumraLandmarks>(roi, ZUMRA_LANDMARKS);
}

inline std::vector<std::shared_ptr<ZumraUniqueID>> get_zumra_unique_id(std::shared_ptr<ZumraROI> roi)
{
    detail::require_roi(roi, "get_zumra_unique_id");
    return detail::objects_of_kind<ZumraUniqueID>(roi, ZUMRA_UNIQUE_ID);
}

inline std::vector<std::shared_ptr<ZumraUniqueID>> get_zumra_track_id(std::shared_ptr<ZumraROI> roi)
{
    detail::require_roi(roi, "get_zumra_track_id");
    return detail::unique_ids_in_mode(roi, TRACKING_ID);
}

inline std::vector<std::shared_ptr<ZumraUniqueID>> get_zumra_global_id(std::shared_ptr<ZumraROI> roi)
{
    detail::require_roi(roi, "get_zumra_global_id");
    return detail::unique_ids_in_mode(roi, GLOBAL_ID);
}

// An empty type selects every classification.
inline std::vector<std::shared_ptr<ZumraClassification>> get_zumra_classifications(std::shared_ptr<ZumraROI> roi,
                                                                                   std::string classification_type = "")
{
    detail::require_roi(roi, "get_zumra_classifications");
    if (classification_type.empty())
        return detail::objects_of_kind<ZumraClassification>(roi, ZUMRA_CLASSIFICATION);
    return detail::classifications_of_type(roi, classification_type);
}

// Unlike get_zumra_classifications, an empty type is no wildcard: it matches only empty types.
inline bool has_classifications(std::shared_ptr<ZumraROI> roi, std::string classification_type)
{
    detail::require_roi(roi, "has_classifications");
    for (const auto &obj : roi->get_objects_typed(ZUMRA_CLASSIFICATION)) {
        if (detail::classification_of_type(obj, classification_type))
            return true;
    }
    return false;
}

// By class, not by kind: get_type is never asked.
inline std::vector<std::shared_ptr<ZumraROI>> get_zumra_roi_instances(std::shared_ptr<ZumraROI> roi)
{
    detail::require_roi(roi, "get_zumra_roi_instances");
    std::vector<std::shared_ptr<ZumraROI>> result;
    for (const auto &obj : roi->get_objects()) {
        if (auto region = std::dynamic_pointer_cast<ZumraROI>(obj))
            result.push_back(std::move(region));
    }
    return result;
}

} // namespace zumra_common
