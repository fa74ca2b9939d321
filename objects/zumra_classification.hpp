// One classifier result attached to a region: type, label, class ID and confidence, all fixed
// at construction.
#pragma once

#include <mutex>
#include <string>
#include <utility>

#include "zumra_object.hpp"

class ZumraClassification : public ZumraObject {
  public:
    ZumraClassification(std::string classification_type, std::string label, float confidence)
        : ZumraClassification(classification_type, -1, std::move(label), confidence)
    {
    }

    ZumraClassification(const std::string &classification_type, int class_id, std::string label, float confidence)
        : confidence(assure_normal(confidence)), classification_type(classification_type), label(std::move(label)),
          class_id(class_id)
    {
    }

    // A copy gets a mutex of its own. Reads the source unlocked.
    ZumraClassification(const ZumraClassification &other)
        : ZumraObject(), confidence(assure_normal(other.confidence)), classification_type(other.classification_type),
          label(other.label), class_id(other.class_id)
    {
    }
    ZumraClassification &operator=(const ZumraClassification &) = delete;

    zumra_object_t get_type() override { return locked_read(ZUMRA_CLASSIFICATION); }

    float get_confidence() { return locked_read(confidence); }

    std::string get_label() { return locked_read(label); }

    std::string get_classification_type() { return locked_read(classification_type); }

    int get_class_id() { return locked_read(class_id); }

  protected:
    float confidence;
    std::string classification_type;
    std::string label;
    int class_id;
};
