// The tracker called from several threads at once (meant to run under ThreadSanitizer too).
#include "tracking_test_support.hpp"

#include <atomic>
#include <thread>

namespace {

using namespace tracking_test;

// Both instances run the same three boxes and are expected to count IDs from 1 on their own, so
// box b must carry b + 1 in both result tables. IDs drawn from a shared counter would come out
// higher in one of them.
TEST(TrackerThreads, TwoInstancesUpdatedFromTwoThreadsKeepTheirIds)
{
    const std::vector<MovingBox> boxes = {
        {0.1f, 0.1f, 0.1f, 0.1f, 0.004f, 0.0f},
        {0.6f, 0.6f, 0.1f, 0.1f, -0.003f, -0.002f},
        {0.3f, 0.7f, 0.1f, 0.1f, 0.0f, -0.004f},
    };
    constexpr int frames = 150;
    TrackerInstance first("threads-first"), second("threads-second");
    std::vector<std::vector<int>> first_ids, second_ids;
    std::atomic<bool> stop{false};

    // A third thread changes the list of instances and a parameter meanwhile.
    std::thread meddler([&] {
        auto &tracker = ZumraTracker::GetInstance();
        // Each pass removes the instance it added, so none is left over when the loop ends, while
        // set_debug reaches into an instance that another thread may be updating.
        while (!stop) {
            tracker.add_jde_tracker("threads-spare");
            tracker.get_trackers_list();
            tracker.set_debug("threads-first", false);
            tracker.remove_jde_tracker("threads-spare");
        }
    });
    std::thread one([&] { first_ids = run_scene(first, boxes, frames); });
    std::thread two([&] { second_ids = run_scene(second, boxes, frames); });
    one.join();
    two.join();
    // Set only after both scenes have finished, so the meddling can span them, and before the join
    // below, which would otherwise never return.
    stop = true;
    meddler.join();

    for (const auto *ids : {&first_ids, &second_ids}) {
        for (int frame = 0; frame < frames; ++frame) {
            for (size_t b = 0; b < boxes.size(); ++b)
                EXPECT_EQ((*ids)[frame][b], static_cast<int>(b) + 1) << "frame " << frame << ", box " << b;
        }
    }
}

TEST(TrackerThreads, OneInstanceSharedByThreadsStaysConsistent)
{
    ZumraTrackerParams params = test_params();
    params.keep_past_metadata = true;
    TrackerInstance shared("threads-shared", params);
    auto &tracker = ZumraTracker::GetInstance();
    // The two y values keep the boxes apart, 0.1 to 0.2 and 0.7 to 0.8, so neither thread's
    // detection overlaps the other's track. An update by one thread is thus a missed frame for the
    // other's track, which ends after more than five in a row.
    auto worker = [&](float y) {
        for (int frame = 0; frame < 100; ++frame) {
            Detections detections = {detection_at(ZumraBBox(0.2f, y, 0.1f, 0.1f))};
            for (const auto &d : tracker.update(shared.name(), detections)) {
                const auto ids = tracking_ids(d);
                ASSERT_EQ(ids.size(), 1u);
                try {
                    tracker.add_object_to_track(shared.name(), ids.front(),
                                                std::make_shared<ZumraClassification>("seen", "yes", 0.5f));
                    tracker.remove_classifications_from_track(shared.name(), ids.front(), "seen");
                } catch (const std::invalid_argument &) {
                    // the other thread's frames made this track miss until it ended
                }
            }
        }
    };
    std::thread one(worker, 0.1f), two(worker, 0.7f);
    one.join();
    two.join();
}

} // namespace
