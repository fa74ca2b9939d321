// Tracking on synthetic scenes: IDs stay with their objects.
#include "tracking_test_support.hpp"

#include <limits>
#include <set>

namespace {

using namespace tracking_test;

// Every box keeps one ID over the frames in which it is returned, and no two boxes share one.
void expect_stable_distinct_ids(const std::vector<std::vector<int>> &ids, int from_frame)
{
    const size_t boxes = ids.front().size();
    std::set<int> seen;
    for (size_t b = 0; b < boxes; ++b) {
        // The ID at from_frame is the reference for the whole run, so from_frame must lie within
        // ids. As later frames are compared with it, checking these first values for duplicates is
        // enough to tell the boxes apart.
        const int first = ids[from_frame][b];
        EXPECT_GT(first, 0) << "box " << b << " is not tracked at frame " << from_frame;
        for (size_t frame = from_frame; frame < ids.size(); ++frame)
            EXPECT_EQ(ids[frame][b], first) << "box " << b << " at frame " << frame;
        EXPECT_TRUE(seen.insert(first).second) << "box " << b << " shares ID " << first;
    }
}

TEST(TrackingScenes, BoxesAtConstantSpeedKeepTheirIds)
{
    // The second box slides over the motionless last one: at frame 90 it spans x 0.43 to 0.53 and
    // y 0.37 to 0.47, over x 0.50 to 0.56 and y 0.40 to 0.46. The scene therefore tests more than
    // boxes that stay apart.
    const std::vector<MovingBox> boxes = {
        {0.05f, 0.05f, 0.08f, 0.12f, 0.004f, 0.002f},  {0.70f, 0.10f, 0.10f, 0.10f, -0.003f, 0.003f},
        {0.30f, 0.60f, 0.05f, 0.15f, 0.0f, -0.002f},  {0.10f, 0.80f, 0.20f, 0.10f, 0.002f, 0.0f},
        {0.50f, 0.40f, 0.06f, 0.06f, 0.0f, 0.0f},
    };
    TrackerInstance tracker("scene-constant-speed", default_tracker_params());
    const auto ids = run_scene(tracker, boxes, 120);
    // The default parameters confirm a track on its third frame.
    for (size_t b = 0; b < boxes.size(); ++b) {
        EXPECT_EQ(ids[0][b], 0);
        EXPECT_EQ(ids[1][b], 0);
    }
    expect_stable_distinct_ids(ids, 2);
}

TEST(TrackingScenes, HiddenObjectGetsItsOldIdBackOnlyWithinTheLostFrames)
{
    // With keep_tracked 2 and keep_lost 5, seven hidden frames are still bridged and the eighth
    // ends the track. The pairs on either side of each sum pin down that boundary.
    struct Case {
        int keep_tracked_frames;
        int keep_lost_frames;
        int hidden_frames;
        bool same_id;
    };
    // A track survives keep_tracked_frames + keep_lost_frames frames without a detection.
    const Case cases[] = {
        {0, 5, 1, true}, {0, 5, 4, true}, {0, 5, 5, true}, {0, 5, 6, false},
        {2, 5, 7, true}, {2, 5, 8, false}, {0, 0, 1, false},
    };
    for (const auto &c : cases) {
        ZumraTrackerParams params = test_params(c.keep_lost_frames);
        params.keep_tracked_frames = c.keep_tracked_frames;
        TrackerInstance tracker("scene-hidden", params);
        const std::vector<MovingBox> boxes = {
            {0.10f, 0.40f, 0.10f, 0.10f, 0.005f, 0.0f, 20, c.hidden_frames},
            {0.10f, 0.10f, 0.10f, 0.10f, 0.004f, 0.001f}, // always visible, for company
        };
        // The box is hidden from frame 20 up to, but not including, this frame, so frame 19 holds
        // its last ID before the gap. It goes on moving while hidden and reappears further along
        // its path.
        const int back = 20 + c.hidden_frames;
        const auto ids = run_scene(tracker, boxes, back + 10);
        const int before = ids[19][0], after = ids[back][0];
        SCOPED_TRACE(::testing::Message() << "keep_tracked " << c.keep_tracked_frames << ", keep_lost "
                                          << c.keep_lost_frames << ", hidden " << c.hidden_frames);
        // Zero stands for no ID, so two zeros would compare equal below and pass for a kept ID;
        // both values must be real first.
        ASSERT_GT(before, 0);
        ASSERT_GT(after, 0);
        EXPECT_EQ(after == before, c.same_id);
        EXPECT_NE(after, ids[back][1]);
        EXPECT_EQ(ids[back + 9][0], after);
    }
}

TEST(TrackingScenes, CrossingObjectsKeepTheirIds)
{
    struct Case {
        const char *what;
        std::vector<MovingBox> boxes;
    };
    // In the first two cases the boxes coincide exactly at frame 35, so position alone cannot tell
    // them apart there. In the third the faster box draws level in x at frame 30, where both are
    // at 0.46. Seventy frames leave time for them to separate again.
    const Case cases[] = {
        {"head-on on one line", {{0.10f, 0.45f, 0.10f, 0.10f, 0.01f, 0.0f}, {0.80f, 0.45f, 0.10f, 0.10f, -0.01f, 0.0f}}},
        {"diagonals that cross", {{0.10f, 0.10f, 0.10f, 0.10f, 0.01f, 0.01f}, {0.10f, 0.80f, 0.10f, 0.10f, 0.01f, -0.01f}}},
        {"one overtakes the other",
         {{0.10f, 0.45f, 0.12f, 0.12f, 0.012f, 0.0f}, {0.40f, 0.46f, 0.10f, 0.10f, 0.002f, 0.0f}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TrackerInstance tracker("scene-crossing");
        expect_stable_distinct_ids(run_scene(tracker, c.boxes, 70), 0);
    }
}

TEST(TrackingScenes, NewTracksAreConfirmedAfterKeepNewFrames)
{
    struct Case {
        int keep_new_frames;
        int first_tracked_frame;
    };
    // A value of 3 leaves frames 0 to 2 without an ID and gives the first one at frame 3. A
    // negative value is expected to act like 0.
    const Case cases[] = {{0, 0}, {1, 1}, {3, 3}, {-4, 0}};
    for (const auto &c : cases) {
        ZumraTrackerParams params = test_params();
        params.keep_new_frames = c.keep_new_frames;
        TrackerInstance tracker("scene-new", params);
        const auto ids = run_scene(tracker, {{0.2f, 0.2f, 0.1f, 0.1f, 0.003f, 0.0f}}, 8);
        for (int frame = 0; frame < 8; ++frame)
            EXPECT_EQ(ids[frame][0] != 0, frame >= c.first_tracked_frame)
                << "keep_new_frames " << c.keep_new_frames << ", frame " << frame;
    }
}

TEST(TrackingScenes, FlickerIsNeverConfirmedAndTakesNoId)
{
    ZumraTrackerParams params = test_params();
    params.keep_new_frames = 2;
    TrackerInstance tracker("scene-flicker", params);
    // Appears every other frame: it misses the frame after each birth.
    const MovingBox steady{0.5f, 0.5f, 0.1f, 0.1f, 0.0f, 0.0f};
    for (int frame = 0; frame < 12; ++frame) {
        Detections detections = {detection_at(steady.box(frame))};
        if (frame % 2 == 0)
            detections.push_back(detection_at(ZumraBBox(0.1f, 0.1f, 0.1f, 0.1f)));
        const auto tracked = tracker.update(detections);
        // The steady box is born at frame 0 and confirmed at frame 2. On even frames two
        // detections go in, yet only one may come back, because the flickering one is still
        // unconfirmed.
        ASSERT_EQ(tracked.size(), frame >= 2 ? 1u : 0u) << frame;
        if (!tracked.empty()) {
            EXPECT_EQ(tracked.front(), detections.front());
            EXPECT_EQ(tracking_id(tracked.front()), 1) << "the flicker used up an ID";
        }
    }
}

TEST(TrackingScenes, DetectionsFarFromThePredictionAreNotMatched)
{
    // A jump that keeps some overlap: the IoU alone would accept it, the Kalman gate does not.
    const ZumraBBox start(0.40f, 0.40f, 0.20f, 0.20f), jumped(0.52f, 0.40f, 0.20f, 0.20f);
    struct Case {
        float kalman_distance;
        bool same_id;
    };
    // A distance of 0 is expected to switch the gate off, not to reject every match.
    const Case cases[] = {{9.4877f, false}, {0.0f, true}};
    for (const auto &c : cases) {
        ZumraTrackerParams params = test_params();
        params.iou_threshold = 0.2f;
        params.kalman_distance = c.kalman_distance;
        TrackerInstance tracker("scene-gate", params);
        // Repeated frames at one spot let the filter settle on a box that stands still, so the
        // jump is far from its prediction.
        for (int frame = 0; frame < 10; ++frame)
            tracker.update({detection_at(start)});
        auto before = detection_at(start), after = detection_at(jumped);
        tracker.update({before});
        const auto tracked = tracker.update({after});
        // One detection comes back in both cases, since a new track is confirmed at once; only its
        // ID shows whether the old track was continued.
        ASSERT_EQ(tracked.size(), 1u);
        EXPECT_EQ(tracking_id(after) == tracking_id(before), c.same_id) << "gate " << c.kalman_distance;
    }
}

TEST(TrackingScenes, DegenerateBoxesNeverMatchAndDisturbNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const ZumraBBox degenerate[] = {ZumraBBox(nan, 0.5f, 0.1f, 0.1f), ZumraBBox(0.5f, 0.5f, 0.0f, 0.1f),
                                    ZumraBBox(0.5f, 0.5f, -0.1f, 0.1f), ZumraBBox(inf, 0.5f, 0.1f, 0.1f),
                                    ZumraBBox(0.5f, 0.5f, inf, inf)};
    TrackerInstance tracker("scene-degenerate");
    const MovingBox steady{0.1f, 0.1f, 0.1f, 0.1f, 0.003f, 0.0f};
    // Gathers the IDs of all frames. Five degenerate boxes over ten frames must give fifty
    // different values, so a repeat means that a box was matched to an earlier track.
    std::set<int> degenerate_ids;
    for (int frame = 0; frame < 10; ++frame) {
        Detections detections = {detection_at(steady.box(frame))};
        for (const auto &box : degenerate)
            detections.push_back(detection_at(box));
        tracker.update(detections);
        // The steady box comes first in the list and must hold ID 1 throughout, however many
        // tracks the degenerate boxes start around it.
        EXPECT_EQ(tracking_id(detections.front()), 1) << frame;
        for (size_t d = 1; d < detections.size(); ++d)
            EXPECT_TRUE(degenerate_ids.insert(tracking_id(detections[d])).second) << "matched at frame " << frame;
    }
}

} // namespace
