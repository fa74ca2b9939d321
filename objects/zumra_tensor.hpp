// A named network output tensor: a view of quantized elements it does not own, plus the
// metadata record that describes them. The record's layout is shared byte for byte with the
// platform libraries, so it must never change.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

struct zumra_tensor_format_t {
    int32_t type; // 2 marks 16-bit elements, anything else 8-bit ones
    uint8_t reserved[4];
};

struct zumra_tensor_shape_t {
    uint32_t height;
    uint32_t width;
    uint32_t features;
    uint32_t reserved;
};

// The same 16 bytes as zumra_tensor_shape_t, as the platform libraries read them for NMS
// outputs. Only carried here, never interpreted.
struct zumra_tensor_nms_shape_t {
    uint32_t words[4];
};

struct zumra_tensor_quant_info_t {
    float qp_zp;
    float qp_scale;
    uint8_t reserved[8];
};

struct zumra_tensor_metadata_t {
    char name[128]; // NUL-terminated
    zumra_tensor_format_t format;
    zumra_tensor_shape_t shape;
    zumra_tensor_quant_info_t quant_info;
};

static_assert(std::is_standard_layout<zumra_tensor_metadata_t>::value, "record must keep a C layout");
static_assert(std::is_trivially_copyable<zumra_tensor_metadata_t>::value, "record is copied as bytes");
static_assert(sizeof(zumra_tensor_metadata_t) == 168, "record size is shared with the platform libraries");
static_assert(offsetof(zumra_tensor_metadata_t, name) == 0, "name offset");
static_assert(offsetof(zumra_tensor_metadata_t, format) == 128, "format offset");
static_assert(offsetof(zumra_tensor_metadata_t, format.type) == 128, "format.type offset");
static_assert(offsetof(zumra_tensor_metadata_t, shape) == 136, "shape offset");
static_assert(offsetof(zumra_tensor_metadata_t, shape.height) == 136, "shape.height offset");
static_assert(offsetof(zumra_tensor_metadata_t, shape.width) == 140, "shape.width offset");
static_assert(offsetof(zumra_tensor_metadata_t, shape.features) == 144, "shape.features offset");
static_assert(offsetof(zumra_tensor_metadata_t, quant_info) == 152, "quant_info offset");
static_assert(offsetof(zumra_tensor_metadata_t, quant_info.qp_zp) == 152, "quant_info.qp_zp offset");
static_assert(offsetof(zumra_tensor_metadata_t, quant_info.qp_scale) == 156, "quant_info.qp_scale offset");
static_assert(sizeof(zumra_tensor_format_t) == 8, "format size");
static_assert(sizeof(zumra_tensor_shape_t) == 16, "shape size");
static_assert(sizeof(zumra_tensor_nms_shape_t) == sizeof(zumra_tensor_shape_t), "nms shape aliases shape");
static_assert(sizeof(zumra_tensor_quant_info_t) == 16, "quant_info size");

// Elements are a dense row-major block of height x width x features, channels innermost. The
// tensor is immutable after construction, so no accessor locks. Whoever makes a tensor keeps
// its elements alive for as long as the tensor lives.
class ZumraTensor {
  public:
    ZumraTensor(uint8_t *data, const zumra_tensor_metadata_t &info)
        : m_data(data), m_info(info), m_name(info.name, std::find(info.name, info.name + sizeof(info.name), '\0'))
    {
    }

    uint8_t *data() const { return m_data; }
    std::string name() const { return m_name; }
    unsigned int height() const { return m_info.shape.height; }
    unsigned int width() const { return m_info.shape.width; }
    unsigned int features() const { return m_info.shape.features; }
    // Wraps modulo 2^32 like the platform libraries' own element count.
    unsigned int size() const { return width() * height() * features(); }
    std::vector<size_t> shape() const { return {height(), width(), features()}; }
    const zumra_tensor_metadata_t &metadata() const { return m_info; }

    zumra_tensor_nms_shape_t nms_shape() const
    {
        zumra_tensor_nms_shape_t nms;
        std::memcpy(&nms, &m_info.shape, sizeof(nms));
        return nms;
    }
    zumra_tensor_quant_info_t quant_info() const { return m_info.quant_info; }
    zumra_tensor_format_t format() const { return m_info.format; }

    // get, get_uint16 and get_full_percision throw std::out_of_range for a position outside
    // the shape or a tensor without elements, instead of reading past the block.
    uint8_t get(unsigned int row, unsigned int col, unsigned int channel) const
    {
        return m_data[element_index(row, col, channel)];
    }

    uint16_t get_uint16(unsigned int row, unsigned int col, unsigned int channel) const
    {
        uint16_t value;
        // memcpy: the element pointer carries no 16-bit alignment guarantee.
        std::memcpy(&value, m_data + 2 * element_index(row, col, channel), sizeof(value));
        return value;
    }

    template <typename T> float fix_scale(T num) const
    {
        return (static_cast<float>(num) - m_info.quant_info.qp_zp) * m_info.quant_info.qp_scale;
    }

    float get_full_percision(unsigned int row, unsigned int col, unsigned int channel, bool is_uint16) const
    {
        return is_uint16 ? fix_scale(get_uint16(row, col, channel)) : fix_scale(get(row, col, channel));
    }

  private:
    // 64-bit after the bounds check, so a large shape cannot wrap into a wrong element.
    size_t element_index(unsigned int row, unsigned int col, unsigned int channel) const
    {
        if (m_data == nullptr)
            throw std::out_of_range("Tensor " + m_name + " has no element data");
        if (row >= height() || col >= width() || channel >= features())
            throw std::out_of_range("Tensor position (" + std::to_string(row) + ", " + std::to_string(col) + ", " +
                                    std::to_string(channel) + ") is outside the shape (" +
                                    std::to_string(height()) + ", " + std::to_string(width()) + ", " +
                                    std::to_string(features()) + ") of tensor " + m_name);
        return (static_cast<size_t>(row) * width() + col) * features() + channel;
    }

    uint8_t *m_data;
    zumra_tensor_metadata_t m_info;
    std::string m_name;
};
