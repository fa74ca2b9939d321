// Value types, object kinds and the confidence check shared by every metadata class.
#pragma once

#include <map>
#include <stdexcept>
#include <string>

// A fixed int underlying type: values outside the enumerators (a mode read from another
// library, a Python override's answer) stay well-defined.
enum zumra_object_t : int {
    ZUMRA_ROI = 0,
    ZUMRA_CLASSIFICATION = 1,
    ZUMRA_DETECTION = 2,
    ZUMRA_LANDMARKS = 3,
    ZUMRA_TILE = 4,
    ZUMRA_UNIQUE_ID = 5,
    ZUMRA_MATRIX = 6,
    ZUMRA_DEPTH_MASK = 7,
    ZUMRA_CLASS_MASK = 8,
    ZUMRA_CONF_CLASS_MASK = 9,
    ZUMRA_USER_META = 10,
};

enum zumra_tiling_mode_t : int {
    SINGLE_SCALE = 0,
    MULTI_SCALE = 1,
};

enum zumra_unique_id_mode_t : int {
    TRACKING_ID = 0,
    GLOBAL_ID = 1,
};

// Internal linkage on purpose: every library that compiles the model keeps its own copy.
static std::map<std::string, zumra_object_t> zumra_object_map = {
    {"zumra_roi", ZUMRA_ROI},
    {"zumra_classification", ZUMRA_CLASSIFICATION},
    {"zumra_detection", ZUMRA_DETECTION},
    {"zumra_landmarks", ZUMRA_LANDMARKS},
    {"zumra_tile", ZUMRA_TILE},
    {"zumra_unique_id", ZUMRA_UNIQUE_ID},
    {"zumra_matrix", ZUMRA_MATRIX},
    {"zumra_depth_mask", ZUMRA_DEPTH_MASK},
    {"zumra_class_mask", ZUMRA_CLASS_MASK},
    {"zumra_conf_class_mask", ZUMRA_CONF_CLASS_MASK},
    {"zumra_user_meta", ZUMRA_USER_META},
};

// Rejects confidences outside 0..1. Both tests are ordered comparisons, so NaN passes.
static inline float assure_normal(float num)
{
    if (num > 1.0f || num < 0.0f)
        throw std::invalid_argument("Number should be between 0.0 to 1.0.");
    return num;
}

// A box relative to its enclosing box. Changed only by assigning a whole new box.
class ZumraBBox {
  public:
    ZumraBBox(float xmin, float ymin, float width, float height)
        : m_xmin(xmin), m_ymin(ymin), m_width(width), m_height(height)
    {
    }

    float xmin() const { return m_xmin; }
    float ymin() const { return m_ymin; }
    float width() const { return m_width; }
    float height() const { return m_height; }
    float xmax() const { return m_xmin + m_width; }
    float ymax() const { return m_ymin + m_height; }

  private:
    float m_xmin;
    float m_ymin;
    float m_width;
    float m_height;
};

// Maps `inner`, given relative to `outer`, into the frame in which `outer` is given. Plain
// single-precision products and sums, so results match the platform libraries bit for bit.
inline ZumraBBox nest_bbox(const ZumraBBox &inner, const ZumraBBox &outer)
{
    return ZumraBBox(outer.xmin() + outer.width() * inner.xmin(), outer.ymin() + outer.height() * inner.ymin(),
                     outer.width() * inner.width(), outer.height() * inner.height());
}

// A key point. The confidence is checked when a point is built from values, not when copied.
class ZumraPoint {
  public:
    ZumraPoint(float x, float y, float confidence) : m_x(x), m_y(y), m_confidence(assure_normal(confidence)) {}

    float x() const { return m_x; }
    float y() const { return m_y; }
    float confidence() const { return m_confidence; }

  private:
    float m_x;
    float m_y;
    float m_confidence;
};
