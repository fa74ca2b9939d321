// The singleton, its named instances, the setters and the errors of the interface.
#include "tracking_test_support.hpp"

#include <functional>
#include <iostream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

using namespace tracking_test;

// Asks the singleton for a fresh list each time, so it shows the state at the moment of the call.
bool listed(const std::string &name)
{
    const auto names = ZumraTracker::GetInstance().get_trackers_list();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Fails if nothing is thrown or if the text differs in any way. An exception of another type is
// not caught here and goes on to the test framework, which reports it as a failure.
template <typename Call> void expect_invalid_argument(Call call, const std::string &message)
{
    try {
        call();
        ADD_FAILURE() << "no exception, expected: " << message;
    } catch (const std::invalid_argument &e) {
        EXPECT_EQ(e.what(), message);
    }
}

TEST(ZumraTrackerInstances, GetInstanceIsOneObject)
{
    EXPECT_EQ(&ZumraTracker::GetInstance(), &ZumraTracker::GetInstance());
    ZumraTracker *from_thread = nullptr;
    // The join comes before the pointer is read, so the thread's write is finished and visible by
    // then.
    std::thread([&] { from_thread = &ZumraTracker::GetInstance(); }).join();
    EXPECT_EQ(from_thread, &ZumraTracker::GetInstance());
}

TEST(ZumraTrackerInstances, AddListAndRemove)
{
    auto &tracker = ZumraTracker::GetInstance();
    // b is added before a, so the order checked below cannot come from the order of adding.
    tracker.add_jde_tracker("instances-b");
    tracker.add_jde_tracker("instances-a", test_params());
    const auto names = tracker.get_trackers_list();
    const auto a = std::find(names.begin(), names.end(), "instances-a");
    const auto b = std::find(names.begin(), names.end(), "instances-b");
    // Fatal, because comparing the positions of a and b means nothing if either was not found.
    ASSERT_NE(a, names.end());
    ASSERT_NE(b, names.end());
    EXPECT_LT(a, b) << "listed in name order";

    tracker.remove_jde_tracker("instances-b");
    EXPECT_FALSE(listed("instances-b"));
    EXPECT_TRUE(listed("instances-a"));
    tracker.remove_jde_tracker("instances-a");
    EXPECT_FALSE(listed("instances-a"));
    Detections none;
    // The name existed a moment ago, which shows that a removed instance is treated like one that
    // was never made.
    expect_invalid_argument([&] { tracker.update("instances-a", none); }, "No tracker named instances-a");
}

TEST(ZumraTrackerInstances, AddingAnExistingNameStartsAfresh)
{
    TrackerInstance instance("instances-replaced");
    const auto first = detection_at(ZumraBBox(0.1f, 0.1f, 0.1f, 0.1f));
    const auto second = detection_at(ZumraBBox(0.5f, 0.5f, 0.1f, 0.1f));
    instance.update({first, second});
    EXPECT_EQ(tracking_id(second), 2);

    // Uses the name of the running instance, which replaces it together with its tracks and its ID
    // counter.
    ZumraTracker::GetInstance().add_jde_tracker(instance.name(), test_params());
    // Sits exactly where the second object was, so a surviving track would have given it ID 2.
    const auto again = detection_at(ZumraBBox(0.5f, 0.5f, 0.1f, 0.1f));
    instance.update({again});
    EXPECT_EQ(tracking_id(again), 1) << "the replaced instance's tracks are gone";
}

TEST(ZumraTrackerInstances, InstancesTrackIndependently)
{
    // Each instance counts its IDs on its own, so both first objects get 1 although the two live
    // side by side.
    TrackerInstance left("instances-left"), right("instances-right");
    const auto a = detection_at(ZumraBBox(0.1f, 0.1f, 0.1f, 0.1f));
    const auto b = detection_at(ZumraBBox(0.6f, 0.6f, 0.1f, 0.1f));
    left.update({a});
    right.update({b});
    EXPECT_EQ(tracking_id(a), 1);
    EXPECT_EQ(tracking_id(b), 1);
}

TEST(ZumraTrackerInstances, UnknownNamesAreRefusedByEveryCall)
{
    auto &tracker = ZumraTracker::GetInstance();
    const std::string name = "instances-nobody";
    Detections none;
    // The other arguments are ordinary values, so the unknown name is the reason for the refusal.
    // A new call that takes a name belongs in this list.
    const std::vector<std::function<void()>> calls = {
        [&] { tracker.remove_jde_tracker(name); },
        [&] { tracker.update(name, none); },
        [&] { tracker.add_object_to_track(name, 1, std::make_shared<ZumraUniqueID>(3, GLOBAL_ID)); },
        [&] { tracker.remove_classifications_from_track(name, 1, "age"); },
        [&] { tracker.remove_matrices_from_track(name, 1); },
        [&] { tracker.set_kalman_distance(name, 1.0f); },
        [&] { tracker.set_iou_threshold(name, 0.5f); },
        [&] { tracker.set_init_iou_threshold(name, 0.5f); },
        [&] { tracker.set_keep_tracked_frames(name, 1); },
        [&] { tracker.set_keep_new_frames(name, 1); },
        [&] { tracker.set_keep_lost_frames(name, 1); },
        [&] { tracker.set_keep_past_metadata(name, true); },
        [&] { tracker.set_std_weight_position(name, 0.1f); },
        [&] { tracker.set_std_weight_position_box(name, 0.1f); },
        [&] { tracker.set_std_weight_velocity(name, 0.1f); },
        [&] { tracker.set_std_weight_velocity_box(name, 0.1f); },
        [&] { tracker.set_debug(name, true); },
        [&] { tracker.set_zumra_objects_blacklist(name, {ZUMRA_MATRIX}); },
    };
    // The index is traced because the calls share one message and a failure would not show which
    // of them it was.
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        expect_invalid_argument(calls[i], "No tracker named instances-nobody");
    }
    // None of the refused calls may create the instance as a side effect.
    EXPECT_FALSE(listed(name));
}

TEST(ZumraTrackerInstances, EmptyPointersAndUnknownTracksAreRefused)
{
    TrackerInstance instance("instances-refusals");
    auto &tracker = ZumraTracker::GetInstance();
    const auto seen = detection_at(ZumraBBox(0.1f, 0.1f, 0.1f, 0.1f));
    instance.update({seen});

    // The valid detection comes first, so a check made only on reaching the empty pointer would
    // already have tracked it.
    Detections with_empty = {detection_at(ZumraBBox(0.5f, 0.5f, 0.1f, 0.1f)), nullptr};
    expect_invalid_argument([&] { tracker.update(instance.name(), with_empty); },
                            "update: the inputs hold an empty detection pointer");
    EXPECT_TRUE(tracking_ids(with_empty.front()).empty()) << "nothing was tracked by the refused call";
    const auto next = detection_at(ZumraBBox(0.5f, 0.5f, 0.1f, 0.1f));
    instance.update({seen, next});
    // ID 1 belongs to the object seen first, so 2 is the next free one only if the refused call
    // used up none.
    EXPECT_EQ(tracking_id(next), 2) << "the refused call started no track";

    expect_invalid_argument([&] { tracker.add_object_to_track(instance.name(), 1, nullptr); },
                            "add_object_to_track: obj is an empty pointer");
    // Only ID 1 exists in this instance; 9 was never given out, and 0 lies below the first ID.
    const std::vector<std::function<void()>> unknown_track = {
        [&] { tracker.add_object_to_track(instance.name(), 9, std::make_shared<ZumraUniqueID>(3, GLOBAL_ID)); },
        [&] { tracker.remove_classifications_from_track(instance.name(), 9, "age"); },
        [&] { tracker.remove_matrices_from_track(instance.name(), 9); },
        [&] { tracker.remove_matrices_from_track(instance.name(), 0); },
    };
    for (size_t i = 0; i < unknown_track.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_THROW(unknown_track[i](), std::invalid_argument);
    }
    expect_invalid_argument([&] { tracker.remove_matrices_from_track(instance.name(), 9); },
                            "No track with ID 9 in tracker instances-refusals");
}

TEST(ZumraTrackerInstances, ARefusedUpdateChangesNothing)
{
    ZumraTrackerParams params = test_params(0); // a frame missed would end the track
    // Makes the tracker write a summary line per frame, which is how the test sees the frame
    // count.
    params.debug = true;
    TrackerInstance instance("instances-refused-update", params);
    std::ostringstream summaries;
    // Redirects std::clog for the three updates only. The old buffer is put back before the
    // checks, as the stream must not go on pointing into a local that is about to be destroyed.
    std::streambuf *const clog_buffer = std::clog.rdbuf(summaries.rdbuf());
    const MovingBox box{0.2f, 0.2f, 0.1f, 0.1f, 0.01f, 0.0f};
    instance.update({detection_at(box.box(0))});
    // The valid detection in this call would match the track. Neither that match nor a miss may be
    // recorded.
    EXPECT_THROW(instance.update({detection_at(box.box(1)), nullptr}), std::invalid_argument);
    const auto next = detection_at(box.box(1));
    instance.update({next});
    std::clog.rdbuf(clog_buffer);

    // With no lost frames allowed, one counted miss would have ended the track and given this
    // detection ID 2.
    EXPECT_EQ(tracking_id(next), 1) << "the track missed no frame";
    const std::string log = summaries.str();
    // Of the three update calls only two were accepted, so the last one must report frame 2 and no
    // frame 3 may appear.
    EXPECT_NE(log.find(": frame 2, 1 detections, 1 tracked"), std::string::npos) << log;
    EXPECT_EQ(log.find(": frame 3,"), std::string::npos) << "the refused call counted a frame: " << log;
}

TEST(ZumraTrackerInstances, NonFiniteFloatParametersAreRefusedAndChangeNothing)
{
    // Ties each parameter's name in the message to its struct field and its setter, so one loop
    // can test both ways of setting it.
    struct Field {
        const char *name;
        float ZumraTrackerParams::*field;
        void (ZumraTracker::*setter)(const std::string &, float);
    };
    const Field fields[] = {
        {"kalman_distance", &ZumraTrackerParams::kalman_distance, &ZumraTracker::set_kalman_distance},
        {"iou_threshold", &ZumraTrackerParams::iou_threshold, &ZumraTracker::set_iou_threshold},
        {"init_iou_threshold", &ZumraTrackerParams::init_iou_threshold, &ZumraTracker::set_init_iou_threshold},
        {"std_weight_position", &ZumraTrackerParams::std_weight_position, &ZumraTracker::set_std_weight_position},
        {"std_weight_position_box", &ZumraTrackerParams::std_weight_position_box,
         &ZumraTracker::set_std_weight_position_box},
        {"std_weight_velocity", &ZumraTrackerParams::std_weight_velocity, &ZumraTracker::set_std_weight_velocity},
        {"std_weight_velocity_box", &ZumraTrackerParams::std_weight_velocity_box,
         &ZumraTracker::set_std_weight_velocity_box},
    };
    const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};

    // Two overlapping boxes with the gate off, so that every frame has competing pairs to solve.
    ZumraTrackerParams params = test_params();
    params.kalman_distance = 0.0f;
    TrackerInstance instance("instances-non-finite", params);
    auto &tracker = ZumraTracker::GetInstance();
    // The boxes are 0.10 wide and start 0.04 apart, so they share 0.06 of a joint width of 0.14,
    // an IoU of about 0.43. That is enough overlap to make a wrong match possible.
    const MovingBox a{0.30f, 0.30f, 0.10f, 0.10f, 0.002f, 0.0f}, b{0.34f, 0.30f, 0.10f, 0.10f, 0.002f, 0.0f};
    // A third object takes ID 1 and leaves, so that a fresh instance would give other IDs.
    instance.update({detection_at(ZumraBBox(0.7f, 0.7f, 0.1f, 0.1f)), detection_at(a.box(0)), detection_at(b.box(0))});
    int frame = 1;
    // Runs one more real frame and expects IDs 2 and 3 again. It is called after each refusal on
    // the running instance, 7 fields * 3 values * 2 = 42 times, so a bad value that slipped in
    // would get a chance to disturb the matching.
    auto expect_same_tracks = [&] {
        const auto on_a = detection_at(a.box(frame)), on_b = detection_at(b.box(frame));
        ++frame;
        EXPECT_EQ(instance.update({on_a, on_b}).size(), 2u);
        EXPECT_EQ(tracking_id(on_a), 2);
        EXPECT_EQ(tracking_id(on_b), 3);
    };

    for (const auto &f : fields) {
        for (const float value : values) {
            SCOPED_TRACE(::testing::Message() << f.name << " = " << value);
            const std::string message = std::string(f.name) + " must be a finite number";
            // Calls the setter through its member pointer; the message must start with the
            // parameter's own name.
            expect_invalid_argument([&] { (tracker.*f.setter)(instance.name(), value); }, message);
            expect_same_tracks();
            // Starts again from the good parameters, so exactly one field is bad and the message
            // can name only that one.
            ZumraTrackerParams refused = params;
            refused.*f.field = value;
            // Adding an existing name normally replaces the instance, so the parameters have to be
            // checked before the old one is dropped.
            expect_invalid_argument([&] { tracker.add_jde_tracker(instance.name(), refused); }, message);
            expect_same_tracks(); // not replaced
            // The same refusal for a new name, which must not leave a half-made instance in the
            // list.
            expect_invalid_argument([&] { tracker.add_jde_tracker("instances-never-made", refused); }, message);
            EXPECT_FALSE(listed("instances-never-made"));
        }
    }
}

TEST(ZumraTrackerInstances, UpdateReturnsTrackedInputsInOrderAndLeavesTheVector)
{
    ZumraTrackerParams params = test_params();
    // An object is confirmed on its second frame, so the first update returns nothing.
    params.keep_new_frames = 1;
    TrackerInstance instance("instances-order", params);
    auto &tracker = ZumraTracker::GetInstance();
    const ZumraBBox boxes[] = {ZumraBBox(0.1f, 0.1f, 0.1f, 0.1f), ZumraBBox(0.4f, 0.4f, 0.1f, 0.1f),
                               ZumraBBox(0.7f, 0.7f, 0.1f, 0.1f)};
    Detections first = {detection_at(boxes[0]), detection_at(boxes[1])};
    EXPECT_TRUE(tracker.update(instance.name(), first).empty()) << "nothing is confirmed yet";

    // The known boxes come in reverse order behind a new one, so the result can match neither the
    // order of the tracks nor the first positions of the input by chance.
    Detections second = {detection_at(boxes[2]), detection_at(boxes[1]), detection_at(boxes[0])};
    // A copy of the pointers to compare with after the call, which gets the vector itself.
    const Detections given = second;
    const auto tracked = tracker.update(instance.name(), second);
    EXPECT_EQ(second, given);
    // boxes[2] is seen for the first time and is left out; the other two come back in the order of
    // this input.
    ASSERT_EQ(tracked.size(), 2u);
    EXPECT_EQ(tracked[0], second[1]);
    EXPECT_EQ(tracked[1], second[2]);
    EXPECT_TRUE(tracking_ids(second[0]).empty()) << "an unconfirmed detection carries no ID";
}

TEST(ZumraTrackerInstances, TheTrackingIdIsAddedOnce)
{
    TrackerInstance instance("instances-unique-id");
    const auto detection = detection_at(ZumraBBox(0.3f, 0.3f, 0.1f, 0.1f));
    const auto global = std::make_shared<ZumraUniqueID>(77, GLOBAL_ID);
    detection->add_object(global);
    // The same detection object goes in three times and already carries its ID from the second
    // time on, so a tracker that simply added one would end with three.
    for (int frame = 0; frame < 3; ++frame)
        instance.update({detection});
    EXPECT_EQ(tracking_ids(detection), std::vector<int>{1});
    EXPECT_EQ(zumra_common::get_zumra_global_id(detection).size(), 1u) << "other unique IDs stay";

    // A stale tracking ID of another value is replaced rather than joined.
    const auto stale = detection_at(ZumraBBox(0.3f, 0.3f, 0.1f, 0.1f));
    stale->add_object(std::make_shared<ZumraUniqueID>(41, TRACKING_ID));
    // The box has not moved, so this detection continues track 1 and the brought 41 must give way
    // to it.
    instance.update({stale});
    EXPECT_EQ(tracking_ids(stale), std::vector<int>{1});
}

TEST(ZumraTrackerInstances, SettersChangeARunningInstance)
{
    TrackerInstance instance("instances-setters");
    auto &tracker = ZumraTracker::GetInstance();
    // Two frames as a new track are needed first, so the object is returned on its third frame.
    tracker.set_keep_new_frames(instance.name(), 2);
    const MovingBox box{0.2f, 0.2f, 0.1f, 0.1f, 0.002f, 0.0f};
    EXPECT_TRUE(instance.update({detection_at(box.box(0))}).empty());
    EXPECT_TRUE(instance.update({detection_at(box.box(1))}).empty());
    EXPECT_EQ(instance.update({detection_at(box.box(2))}).size(), 1u);

    // Without lost frames the track ends on its first miss.
    tracker.set_keep_lost_frames(instance.name(), 0);
    // Confirms new tracks at once again, so the object that returns below gets its ID in its first
    // frame.
    tracker.set_keep_new_frames(instance.name(), 0);
    // An empty frame is a miss for the track, which now ends at once instead of turning lost.
    instance.update({});
    const auto back = detection_at(box.box(4));
    instance.update({back});
    // The box lies on the old path, so with the track still alive it would have been given ID 1
    // again.
    EXPECT_EQ(tracking_id(back), 2);

    // An IoU threshold above 1 matches nothing: every frame starts a new track.
    tracker.set_iou_threshold(instance.name(), 1.5f);
    const auto unmatched = detection_at(box.box(5));
    instance.update({unmatched});
    // Track 2 was seen one frame earlier and close by, so only the threshold keeps it from
    // matching here.
    EXPECT_EQ(tracking_id(unmatched), 3);
}

} // namespace
