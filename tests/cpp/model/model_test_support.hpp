// Small probes shared by the model tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <zumra_objects.hpp>

namespace model_test {

struct BoxValues {
    float xmin, ymin, width, height;
};

// Exact comparison: every expected value in these tests is representable and computed exactly.
inline void expect_box(const ZumraBBox &box, BoxValues expected)
{
    EXPECT_EQ(box.xmin(), expected.xmin);
    EXPECT_EQ(box.ymin(), expected.ymin);
    EXPECT_EQ(box.width(), expected.width);
    EXPECT_EQ(box.height(), expected.height);
}

// Asks from another thread, since try_lock on a mutex the caller holds is undefined.
inline bool is_locked(std::mutex &mutex)
{
    bool locked = false;
    std::thread([&] {
        locked = !mutex.try_lock();
        if (!locked)
            mutex.unlock();
    }).join();
    return locked;
}

inline const char *const confidence_message = "Number should be between 0.0 to 1.0.";

// Just outside 0..1 on either side, and both infinities.
inline std::vector<float> rejected_confidences()
{
    const float inf = std::numeric_limits<float>::infinity();
    return {std::nextafter(1.0f, 2.0f), -0.0000001f, inf, -inf};
}

inline std::vector<float> accepted_confidences()
{
    return {0.0f, -0.0f, 1.0f, 0.5f, std::numeric_limits<float>::quiet_NaN()};
}

inline void expect_invalid_argument(const std::function<void()> &call, const std::string &message)
{
    try {
        call();
        ADD_FAILURE() << "no exception, expected: " << message;
    } catch (const std::invalid_argument &e) {
        EXPECT_EQ(e.what(), message);
    }
}

// Stands in for a Python subclass whose get_type override answers a kind its class lacks.
template <typename Base> struct KindOverride : Base {
    template <typename... Args>
    explicit KindOverride(zumra_object_t kind, Args &&...args) : Base(std::forward<Args>(args)...), kind(kind)
    {
    }
    zumra_object_t get_type() override { return kind; }
    zumra_object_t kind;
};

struct PlainObject : ZumraObject {
    zumra_object_t get_type() override { return ZUMRA_USER_META; }
};

inline ZumraBBox unit_box() { return ZumraBBox(0.0f, 0.0f, 1.0f, 1.0f); }

inline zumra_tensor_metadata_t tensor_record(const std::string &name, uint32_t height, uint32_t width,
                                             uint32_t features, float zero_point = 0.0f, float scale = 1.0f)
{
    zumra_tensor_metadata_t record{};
    name.copy(record.name, sizeof(record.name) - 1);
    record.shape.height = height;
    record.shape.width = width;
    record.shape.features = features;
    record.quant_info.qp_zp = zero_point;
    record.quant_info.qp_scale = scale;
    return record;
}

// A tensor over no elements, for tests that only care about names.
inline std::shared_ptr<ZumraTensor> named_tensor(const std::string &name)
{
    return std::make_shared<ZumraTensor>(nullptr, tensor_record(name, 0, 0, 0));
}

} // namespace model_test
