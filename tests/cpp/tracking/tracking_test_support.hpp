// Synthetic scenes for the tracker: boxes that move at constant speed and may hide for a while.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "zumra_common.hpp"
#include "zumra_matrix.hpp"
#include "zumra_tracker.hpp"

namespace tracking_test {

using Detections = std::vector<std::shared_ptr<ZumraDetection>>;

struct MovingBox {
    float xmin, ymin, width, height;
    float dx, dy;          // per frame
    int hidden_from = -1;  // first frame without a detection
    int hidden_frames = 0; // how many frames it stays hidden

    bool visible(int frame) const { return frame < hidden_from || frame >= hidden_from + hidden_frames; }
    ZumraBBox box(int frame) const { return ZumraBBox(xmin + dx * frame, ymin + dy * frame, width, height); }
};

// Parameters that make the tests' arithmetic plain: tracks confirmed at once unless a test
// says otherwise, a lost track removed once it has missed more than keep_lost_frames frames.
inline ZumraTrackerParams test_params(int keep_lost_frames = 5)
{
    ZumraTrackerParams params = default_tracker_params();
    params.keep_new_frames = 0;
    params.keep_tracked_frames = 0;
    params.keep_lost_frames = keep_lost_frames;
    return params;
}

// A tracker instance of its own for one test, removed again at the end.
class TrackerInstance {
  public:
    explicit TrackerInstance(const std::string &name, const ZumraTrackerParams &params = test_params())
        : m_name(name)
    {
        ZumraTracker::GetInstance().add_jde_tracker(m_name, params);
    }
    ~TrackerInstance() { ZumraTracker::GetInstance().remove_jde_tracker(m_name); }
    TrackerInstance(const TrackerInstance &) = delete;
    TrackerInstance &operator=(const TrackerInstance &) = delete;

    const std::string &name() const { return m_name; }
    Detections update(Detections detections) { return ZumraTracker::GetInstance().update(m_name, detections); }

  private:
    std::string m_name;
};

inline std::shared_ptr<ZumraDetection> detection_at(const ZumraBBox &box)
{
    return std::make_shared<ZumraDetection>(box, "person", 0.9f);
}

// The visible boxes of one frame, in the order of `boxes`; `owner` tells which box each came from.
inline Detections frame_detections(const std::vector<MovingBox> &boxes, int frame, std::vector<size_t> *owner = nullptr)
{
    Detections detections;
    for (size_t b = 0; b < boxes.size(); ++b) {
        if (!boxes[b].visible(frame))
            continue;
        detections.push_back(detection_at(boxes[b].box(frame)));
        if (owner)
            owner->push_back(b);
    }
    return detections;
}

// The tracking IDs a detection carries.
inline std::vector<int> tracking_ids(const std::shared_ptr<ZumraDetection> &detection)
{
    std::vector<int> ids;
    for (const auto &id : zumra_common::get_zumra_track_id(detection))
        ids.push_back(id->get_id());
    return ids;
}

// The one tracking ID of a detection, or 0 when it has none (the test fails for several).
inline int tracking_id(const std::shared_ptr<ZumraDetection> &detection)
{
    const auto ids = tracking_ids(detection);
    EXPECT_LE(ids.size(), 1u);
    return ids.empty() ? 0 : ids.front();
}

// Runs the scene and gives, per frame and box, the tracking ID seen (0: not returned or hidden).
inline std::vector<std::vector<int>> run_scene(TrackerInstance &tracker, const std::vector<MovingBox> &boxes,
                                               int frames)
{
    std::vector<std::vector<int>> ids(frames, std::vector<int>(boxes.size(), 0));
    for (int frame = 0; frame < frames; ++frame) {
        std::vector<size_t> owner;
        const auto detections = frame_detections(boxes, frame, &owner);
        const auto tracked = tracker.update(detections);
        for (size_t d = 0; d < detections.size(); ++d) {
            if (std::find(tracked.begin(), tracked.end(), detections[d]) != tracked.end())
                ids[frame][owner[d]] = tracking_id(detections[d]);
        }
    }
    return ids;
}

} // namespace tracking_test
