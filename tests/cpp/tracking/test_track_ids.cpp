// Tracking IDs: exactly one on every returned detection, never one ID for two live tracks.
#include "tracking_test_support.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include "jde_tracker.hpp"

namespace zumra_tracking {

// Starts the IDs anywhere: reaching INT_MAX by confirmations would take days.
struct NextIdSeam {
    // Writes the counter under the tracker's own mutex, as a change to its state from outside an
    // update.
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

// Places are 0.14 apart and boxes 0.1 wide, which leaves a gap of 0.04, so neighbours never
// overlap. Place 6, the last one used, starts at 0.86 and ends at 0.96.
ZumraBBox place(int k)
{
    return ZumraBBox(0.02f + 0.14f * k, 0.1f, 0.1f, 0.1f);
}

std::shared_ptr<ZumraUniqueID> tracking_id_object(int id)
{
    return std::make_shared<ZumraUniqueID>(id, TRACKING_ID);
}

TEST(TrackIds, AfterIntMaxTheIdsOfLiveTracksAreSkipped)
{
    // Tracks are confirmed at once, turn lost on their first miss and end on their third.
    ZumraTrackerParams params = test_params(2);
    // Lets the objects added to a track later in the test show up on its next detection.
    params.keep_past_metadata = true;
    zumra_tracking::JdeTracker tracker("ids-wrap", params);
    enum { a, b, c, d, e, f, g };
    // Holds the latest detection of each object. An object absent from a frame keeps its older
    // one, so b's entry stays the detection from the first frame.
    std::map<int, std::shared_ptr<ZumraDetection>> seen;
    // One frame with the objects at the places given; remembers each one's detection.
    auto frame = [&](std::initializer_list<int> objects) {
        Detections detections;
        for (int object : objects)
            detections.push_back(seen[object] = detection_at(place(object)));
        // Each object must come back in the very frame it is given, including the first one it
        // appears in.
        EXPECT_EQ(tracker.update(detections).size(), objects.size());
    };
    auto id_of = [&](int object) { return tracking_id(seen.at(object)); };

    frame({a, b, c});
    EXPECT_EQ(std::vector<int>({id_of(a), id_of(b), id_of(c)}), std::vector<int>({1, 2, 3}));
    // Leaves two unused IDs, max_id - 1 and max_id, before the counter has to start over.
    zumra_tracking::NextIdSeam::set(tracker, max_id - 1);
    for (int n = 0; n < 3; ++n)
        frame({a, c, d}); // b misses three frames and ends: its ID 2 is free again
    EXPECT_EQ(id_of(d), max_id - 1);
    frame({a, c, d, e, f});
    EXPECT_EQ(id_of(e), max_id);
    // After max_id the search restarts at 1, which a still holds, and takes 2, which became free
    // when b's track ended.
    EXPECT_EQ(id_of(f), 2) << "1 is a's";
    frame({a, d, e, f, g}); // c is lost now, but keeps its ID 3
    // c has missed just this frame, so 3 is still taken and g gets the next free ID.
    EXPECT_EQ(id_of(g), 4);
    EXPECT_EQ(id_of(a), 1);

    // The track calls find the one track of each ID.
    const auto for_a = std::make_shared<ZumraClassification>("for", "a", 0.5f);
    const auto for_f = std::make_shared<ZumraClassification>("for", "f", 0.5f);
    // ID 2 belonged to b earlier. The object has to reach f, the live track that holds the ID now,
    // and not anything left over from b.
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
        // b is left out because its old detection still carries ID 2, the same as f's. The two
        // checks above do include b and expect it to hold neither object.
        if (entry.first != b) {
            EXPECT_TRUE(ids.insert(id_of(entry.first)).second) << "ID " << id_of(entry.first) << " twice";
        }
    }
    EXPECT_EQ(id_of(c), 3) << "found again after being lost";
}

TEST(TrackIds, ADetectionGivenTwiceInAFrameCountsOnce)
{
    struct Case {
        const char *what;
        bool tracked_before; // a track waits for the object already
        std::vector<int> frame; // indexes into the objects: 0 is the one repeated
        std::vector<int> returned;
    };
    const Case cases[] = {
        {"twice, new", false, {0, 0}, {0}},
        {"twice, tracked", true, {0, 0}, {0}},
        {"three times among others", false, {1, 0, 2, 0, 0}, {1, 0, 2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TrackerInstance instance("ids-repeated");
        if (c.tracked_before)
            instance.update({detection_at(place(0))});
        // The indexes in the case pick from these pointers, so a repeated index hands in the very
        // same detection object rather than an equal box.
        const Detections objects = {detection_at(place(0)), detection_at(place(1)), detection_at(place(2))};
        Detections given, expected;
        for (int k : c.frame)
            given.push_back(objects[k]);
        for (int k : c.returned)
            expected.push_back(objects[k]);
        const auto returned = instance.update(given);
        // Compares pointers, so the first occurrence of each detection must be returned in its
        // place: {1, 0, 2, 0, 0} gives {1, 0, 2}.
        EXPECT_TRUE(returned == expected) << "each once, in input order; " << returned.size() << " returned";
        std::set<int> ids;
        for (const auto &detection : expected) {
            const auto own = tracking_ids(detection);
            ASSERT_EQ(own.size(), 1u);
            ids.insert(own.front());
        }
        EXPECT_EQ(ids.size(), expected.size()) << "one track each";

        // No second track was started: a new object gets the next ID.
        const auto newcomer = detection_at(place(4));
        Detections next = {newcomer};
        for (int k : c.returned)
            next.push_back(detection_at(place(k)));
        instance.update(next);
        // In the last case three tracks took IDs 1 to 3, so the newcomer must get 4. A hidden
        // second track for the repeated object would have pushed the number higher.
        EXPECT_EQ(tracking_id(newcomer), static_cast<int>(c.returned.size()) + 1);
    }
}

TEST(TrackIds, AReturnedDetectionCarriesExactlyOneTrackingId)
{
    // first and second carry the same value in separate objects, which lets the test tell which of
    // the two was kept.
    const auto first = tracking_id_object(1), second = tracking_id_object(1), stale = tracking_id_object(41);
    struct Case {
        const char *what;
        std::vector<std::shared_ptr<ZumraUniqueID>> brought;
        std::shared_ptr<ZumraUniqueID> stays; // empty: the track's own
    };
    // The track will get ID 1. A brought object with that value can stay, the first one if there
    // are two, while 41 has to go. The same object listed twice is expected to give way to a new
    // one.
    const Case cases[] = {
        {"none", {}, nullptr},
        {"one of another value", {stale}, nullptr},
        {"one of the track's value", {first}, first},
        {"two of the track's value", {first, second}, first},
        {"one of the track's value, listed twice", {first, first}, nullptr},
        {"the track's value among others", {stale, first, second, stale}, first},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TrackerInstance instance("ids-exactly-one");
        const auto detection = detection_at(place(0));
        // Has another ID type, to show that tidying the tracking IDs leaves other unique IDs in
        // place.
        const auto global = std::make_shared<ZumraUniqueID>(7, GLOBAL_ID);
        detection->add_object(global);
        for (const auto &id : c.brought)
            detection->add_object(id);
        ASSERT_EQ(instance.update({detection}).size(), 1u);

        const auto ids = zumra_common::get_zumra_track_id(detection);
        ASSERT_EQ(ids.size(), 1u);
        EXPECT_EQ(ids.front()->get_id(), 1);
        // Without an expected survivor the ID must be an object the detection did not bring, even
        // where the value is the same.
        if (c.stays)
            EXPECT_EQ(ids.front(), c.stays);
        else
            EXPECT_TRUE(std::find(c.brought.begin(), c.brought.end(), ids.front()) == c.brought.end());
        EXPECT_EQ(zumra_common::get_zumra_global_id(detection), std::vector<std::shared_ptr<ZumraUniqueID>>{global})
            << "other unique IDs stay";
    }
}

} // namespace
