// Per-pixel network results: the abstract mask with its size and transparency, and the depth,
// class and confidence-class masks that own their elements (height rows of width elements).
//
// Data whose length differs from width x height, and negative sizes, are accepted as given:
// nothing in the model addresses elements through the dimensions, and code that does (the
// Python buffer views) checks them against the vector's length first.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "zumra_object.hpp"

// Abstract: get_type stays pure. Every field is fixed at construction, so nothing locks.
class ZumraMask : public ZumraObject {
  public:
    ZumraMask(int mask_width, int mask_height, float transparency)
        : mask_width(mask_width), mask_height(mask_height), transparency(transparency)
    {
    }

    int get_width() const { return mask_width; }
    int get_height() const { return mask_height; }
    float get_transparency() const { return transparency; }

  protected:
    int mask_width;
    int mask_height;
    float transparency;
};

class ZumraDepthMask : public ZumraMask {
  public:
    ZumraDepthMask(std::vector<float> data_vec, int mask_width, int mask_height, float transparency)
        : ZumraMask(mask_width, mask_height, transparency), data(std::move(data_vec))
    {
    }

    zumra_object_t get_type() override { return ZUMRA_DEPTH_MASK; }

    // The object's own storage; buffer views write through it.
    const std::vector<float> &get_data() const { return data; }

  protected:
    std::vector<float> data;
};

class ZumraClassMask : public ZumraMask {
  public:
    ZumraClassMask(std::vector<uint8_t> data_vec, int mask_width, int mask_height, float transparency)
        : ZumraMask(mask_width, mask_height, transparency), data(std::move(data_vec))
    {
    }

    zumra_object_t get_type() override { return ZUMRA_CLASS_MASK; }

    const std::vector<uint8_t> &get_data() const { return data; }

  protected:
    std::vector<uint8_t> data;
};

class ZumraConfClassMask : public ZumraMask {
  public:
    ZumraConfClassMask(std::vector<float> data_vec, int mask_width, int mask_height, float transparency, int class_id)
        : ZumraMask(mask_width, mask_height, transparency), class_id(class_id), data(std::move(data_vec))
    {
    }

    zumra_object_t get_type() override { return ZUMRA_CONF_CLASS_MASK; }

    const std::vector<float> &get_data() const { return data; }

  protected:
    int class_id;
    std::vector<float> data;
};
