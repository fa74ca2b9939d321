// Tensors made from Python data: the data becomes a NumPy array that the tensor's shared
// pointer keeps alive, so the elements stay valid wherever the tensor travels.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <zumra_tensor.hpp>

#include "pybind11_internals.hpp"

namespace zumra_python {

// Row-major as the tensor's element index expects; aligned and writable as well, because
// native readers and writable buffer views reach the memory directly. NumPy copies an array
// that lacks one of these and reuses one that has them all.
template <typename Element>
using tensor_array =
    pybind11::array_t<Element, pybind11::array::c_style | pybind11::array::forcecast | numpy_aligned_and_writeable>;

// ZumraTensor(data, name, height, width, features, qp_zp, qp_scale, type). The name is cut at
// its first NUL; a rest of 128 UTF-8 bytes or more does not fit the record and throws
// std::invalid_argument. type 2 makes 16-bit elements, every other value 8-bit ones.
std::shared_ptr<ZumraTensor> tensor_init_full(pybind11::object data, std::string name, unsigned int height,
                                              unsigned int width, unsigned int features, float qp_zp,
                                              float qp_scale, int type);

// A tensor over the array's memory, holding the array until the last pointer goes. An array
// with fewer elements than height x width x features throws std::invalid_argument (ValueError
// in Python): the tensor's accessors and views would otherwise reach past it.
std::shared_ptr<ZumraTensor> tensor_init(tensor_array<uint8_t> array, const zumra_tensor_metadata_t &info);
std::shared_ptr<ZumraTensor> tensor_init16(tensor_array<uint16_t> array, const zumra_tensor_metadata_t &info);

// get_full_percision as Python reaches it. A 16-bit read reaches twice as far as an 8-bit
// element, so on a tensor made here over 8-bit elements it could pass the array's end: such a
// read throws std::out_of_range (IndexError) instead. Tensors made natively are read as given.
float tensor_get_full_percision(const std::shared_ptr<ZumraTensor> &tensor, unsigned int row, unsigned int col,
                                unsigned int channel, bool is_uint16);

} // namespace zumra_python
