// An object found by a detector: a region with a confidence, a label and a class ID, all fixed
// at construction.
#pragma once

#include <mutex>
#include <string>
#include <utility>

#include "zumra_roi.hpp"

class ZumraDetection : public ZumraROI {
  public:
    ZumraDetection(ZumraBBox bbox, const std::string &label, float confidence)
        : ZumraDetection(bbox, -1, label, confidence)
    {
    }

    ZumraDetection(ZumraBBox bbox, int class_id, const std::string &label, float confidence)
        : ZumraROI(bbox), confidence(assure_normal(confidence)), label(label), class_id(class_id)
    {
    }

    // Shares the source's mutex and sub-objects, takes no tensors and no self-link. Reads the
    // source unlocked; callers that share it with other threads lock it around the copy.
    ZumraDetection(const ZumraDetection &other)
        : ZumraROI(other), confidence(assure_normal(other.confidence)), label(other.label), class_id(other.class_id)
    {
    }

    // As the copy, but takes the label over. The confidence needs no second check: it passed
    // one when the source was built and never changes.
    ZumraDetection(ZumraDetection &&other) noexcept
        : ZumraROI(other), confidence(other.confidence), label(std::move(other.label)), class_id(other.class_id)
    {
    }

    // Locks although the answer is constant, so a kind query waits for a busy detection.
    zumra_object_t get_type() override { return locked_read(ZUMRA_DETECTION); }

    float get_confidence() { return locked_read(confidence); }

    std::string get_label() { return locked_read(label); }

    int get_class_id() { return locked_read(class_id); }

    // By confidence, unlocked: the field never changes. A NaN compares false both ways.
    friend bool operator<(const ZumraDetection &a, const ZumraDetection &b) { return a.confidence < b.confidence; }
    friend bool operator>(const ZumraDetection &a, const ZumraDetection &b) { return a.confidence > b.confidence; }

  protected:
    float confidence;
    std::string label;
    int class_id;
};
