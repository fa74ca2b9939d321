// What a track keeps of its metadata and how it is carried onto detections. Everything here
// runs without any tracker lock: it asks objects for their kind and locks detections.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "zumra_detection.hpp"
#include "zumra_object.hpp"
#include "zumra_unique_id.hpp"

namespace zumra_tracking {

// An object with the facts the tracker decides by, read once when the object is taken in.
struct KeptObject {
    std::shared_ptr<ZumraObject> object;
    zumra_object_t kind;
    std::string classification_type; // for a ZumraClassification only
};

KeptObject describe(std::shared_ptr<ZumraObject> object);

// The classifications the detection holds now.
std::vector<KeptObject> classifications_of(const std::shared_ptr<ZumraDetection> &detection);

// Leaves exactly one tracking ID on the detection: `id` itself, or one of the same value that
// is already there. The other tracking IDs, of any value, are removed.
void give_tracking_id(const std::shared_ptr<ZumraDetection> &detection, const std::shared_ptr<ZumraUniqueID> &id);

// Appends the kept objects that the detection lacks, skipping blacklisted kinds and
// classifications of a type the detection already has.
void attach_kept_objects(const std::shared_ptr<ZumraDetection> &detection, const std::vector<KeptObject> &kept,
                         const std::vector<zumra_object_t> &blacklist);

} // namespace zumra_tracking
