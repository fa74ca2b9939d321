// Tracking IDs: never one ID for two live tracks.
#include "tracking_test_support.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include "jde_tracker.hpp"

namespace zumra_tracking {

// Starts the IDs anywhere: reaching INT_MAX by confirmations would take days.
struct NextIdSeam {
    static void set(JdeTracker &tracker, int next_id)
    {
        std::lock_guard<std::mutex> guard(tracker.m_mutex);
        tracker.m_next_id = next_id;
    }
};

} // namespace zumra_tracking

namespace {

using namespace tracking_test;

constexpr int max_id = std::numeric_limits<int>::max();

ZumraBBox place(int k)
{
    return ZumraBBox(0.02f + 0.14f * k, 0.1f, 0.1f, 0.1f);
}

TEST(TrackIds, AfterIntMaxTheIdsOfLiveTracksAreSkipped)
{
    // Tracks are confirmed at once, turn lost on their first miss and end on their third.
    ZumraTrackerParams params = test_params(2);
    params.keep_past_metadata = true;
    zumra_tracking::JdeTracker tracker("ids-wrap", params);
    enum { a, b, c, d, e, f, g };
    std::map<int, std::shared_ptr<ZumraDetection>> seen;
    // One frame with the objects at the places given; remembers each one's detection.
    auto frame = [&](std::initializer_list<int> objects) {
        Detections detections;
        for (int object : objects)
            detections.push_back(seen[object] = detection_at(place(object)));
        EXPECT_EQ(tracker.update(detections).size(), objects.size());
    };
    auto id_of = [&](int object) { return tracking_id(seen.at(object)); };

    frame({a, b, c});
    EXPECT_EQ(std::vector<int>({id_of(a), id_of(b), id_of(c)}), std::vector<int>({1, 2, 3}));
    zumra_tracking::NextIdSeam::set(tracker, max_id - 1);
    for (int n = 0; n < 3; ++n)
        frame({a, c, d}); // b misses three frames and ends: its ID 2 is free again
    EXPECT_EQ(id_of(d), max_id - 1);
    frame({a, c, d, e, f});
    EXPECT_EQ(id_of(e), max_id);
    EXPECT_EQ(id_of(f), 2) << "1 is a's";
    frame({a, d, e, f, g}); // c is lost now, but keeps its ID 3
    EXPECT_EQ(id_of(g), 4);
    EXPECT_EQ(id_of(a), 1);

    // The track calls find the one track of each ID.
    const auto for_a = std::make_shared<ZumraClassification>("for", "a", 0.5f);
    const auto for_f = std::make_shared<ZumraClassification>("for", "f", 0.5f);
    tracker.add_object_to_track(1, for_a);
    tracker.add_object_to_track(2, for_f);
    frame({a, c, d, e, f, g});
    std::set<int> ids;
    for (const auto &entry : seen) {
        const auto objects = entry.second->get_objects();
        const bool holds_a = std::count(objects.begin(), objects.end(), for_a) == 1;
        const bool holds_f = std::count(objects.begin(), objects.end(), for_f) == 1;
        EXPECT_EQ(holds_a, entry.first == a) << "object " << entry.first;
        EXPECT_EQ(holds_f, entry.first == f) << "object " << entry.first;
        if (entry.first != b) {
            EXPECT_TRUE(ids.insert(id_of(entry.first)).second) << "ID " << id_of(entry.first) << " twice";
        }
    }
    EXPECT_EQ(id_of(c), 3) << "found again after being lost";
}

} // namespace
