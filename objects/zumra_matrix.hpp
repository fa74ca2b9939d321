// A block of floats of height x width x features, features innermost, that the object owns.
//
// Data whose length differs from the product of the dimensions is accepted as given: nothing in
// the model addresses elements through the dimensions, and code that does (the Python buffer
// views) checks them against the vector's length first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "zumra_object.hpp"

// Every field is fixed at construction, so nothing locks.
class ZumraMatrix : public ZumraObject {
  public:
    ZumraMatrix(std::vector<float> data_ptr, uint32_t mat_height, uint32_t mat_width, uint32_t mat_features)
        : data(std::move(data_ptr)), mat_height(mat_height), mat_width(mat_width), mat_features(mat_features)
    {
    }

    zumra_object_t get_type() override { return ZUMRA_MATRIX; }

    uint32_t width() const { return mat_width; }
    uint32_t height() const { return mat_height; }
    uint32_t features() const { return mat_features; }
    // Wraps modulo 2^32; shape() holds the true dimensions.
    uint32_t size() const { return mat_width * mat_height * mat_features; }
    std::vector<size_t> shape() const { return {mat_height, mat_width, mat_features}; }

    // The object's own storage; buffer views write through it.
    const std::vector<float> &get_data() const { return data; }

  protected:
    std::vector<float> data;
    uint32_t mat_height;
    uint32_t mat_width;
    uint32_t mat_features;
};
