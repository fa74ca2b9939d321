// What a track keeps and carries to its next detections.
#include "tracking_test_support.hpp"

namespace {

using namespace tracking_test;

// The box never moves, so each new detection falls on the same track and keeps ID 1.
const ZumraBBox still(0.4f, 0.4f, 0.1f, 0.1f);

// Makes a new object on each call, which is what lets holds tell a shared object from an equal
// copy.
std::shared_ptr<ZumraClassification> classification(const std::string &type, const std::string &label)
{
    return std::make_shared<ZumraClassification>(type, label, 0.8f);
}

std::shared_ptr<ZumraMatrix> matrix()
{
    return std::make_shared<ZumraMatrix>(std::vector<float>{1.0f, 2.0f}, 1, 1, 2);
}

// Compares pointers, and a count of exactly one also fails when the object was added twice.
bool holds(const std::shared_ptr<ZumraDetection> &detection, const std::shared_ptr<ZumraObject> &obj)
{
    const auto objects = detection->get_objects();
    return std::count(objects.begin(), objects.end(), obj) == 1;
}

// Returns the labels in the order the lookup gives them, duplicates included, so comparing with a
// one-element vector also proves that no second classification of the type is present.
std::vector<std::string> labels_of_type(const std::shared_ptr<ZumraDetection> &detection, const std::string &type)
{
    std::vector<std::string> labels;
    for (const auto &c : zumra_common::get_zumra_classifications(detection, type))
        labels.push_back(c->get_label());
    return labels;
}

// An empty blacklist means that every kind of object may be carried.
ZumraTrackerParams keeping(std::vector<zumra_object_t> blacklist = {})
{
    ZumraTrackerParams params = test_params();
    params.keep_past_metadata = true;
    params.zumra_objects_blacklist = std::move(blacklist);
    return params;
}

// One frame: a fresh detection of the still object, tracked as ID 1.
std::shared_ptr<ZumraDetection> next_frame(TrackerInstance &instance)
{
    auto detection = detection_at(still);
    const auto tracked = instance.update({detection});
    EXPECT_EQ(tracked.size(), 1u);
    EXPECT_EQ(tracking_id(detection), 1);
    return detection;
}

TEST(TrackMetadata, ClassificationsOfEarlierFramesAreCarried)
{
    TrackerInstance instance("metadata-classifications", keeping());
    auto first = next_frame(instance);
    const auto age = classification("age", "adult");
    first->add_object(age); // after the update, as a classifier behind the tracker does

    // The object is added to the first detection only, so finding it in the second and third
    // rounds shows that it is handed on from frame to frame. The tracking ID, checked as well,
    // must not pile up on the way.
    for (int frame = 0; frame < 3; ++frame) {
        const auto later = next_frame(instance);
        EXPECT_TRUE(holds(later, age)) << "the very object, shared, frame " << frame;
        EXPECT_EQ(tracking_ids(later).size(), 1u);
    }
}

TEST(TrackMetadata, NothingIsCarriedWithoutKeepPastMetadata)
{
    TrackerInstance instance("metadata-off");
    auto first = next_frame(instance);
    first->add_object(classification("age", "adult"));
    // The track accepts the object although carrying is off; it just must not appear on the next
    // detection.
    ZumraTracker::GetInstance().add_object_to_track(instance.name(), 1, matrix());
    const auto later = next_frame(instance);
    EXPECT_EQ(later->get_objects().size(), 1u) << "only the tracking ID";

    // Switched on while running, the stored objects start to travel.
    ZumraTracker::GetInstance().set_keep_past_metadata(instance.name(), true);
    EXPECT_EQ(zumra_common::get_zumra_track_id(next_frame(instance)).size(), 1u);
    // This is the second frame since the switch, and there is still one matrix: the stored object
    // reaches each detection once and does not multiply.
    const auto carried = next_frame(instance)->get_objects_typed(ZUMRA_MATRIX);
    EXPECT_EQ(carried.size(), 1u);
}

TEST(TrackMetadata, ObjectsAddedToTheTrackAreCarriedExceptBlacklistedKinds)
{
    struct Case {
        std::vector<zumra_object_t> blacklist;
        bool matrix_carried, classification_carried, global_id_carried;
    };
    // The last row blacklists unique IDs, which stops the global ID but must not stop the tracking
    // ID checked at the end of the loop.
    const Case cases[] = {
        {{}, true, true, true},
        {{ZUMRA_MATRIX}, false, true, true},
        {{ZUMRA_CLASSIFICATION, ZUMRA_UNIQUE_ID}, true, false, false},
    };
    for (const auto &c : cases) {
        TrackerInstance instance("metadata-blacklist", keeping(c.blacklist));
        // Creates track 1, without which the add_object_to_track calls below would be refused.
        next_frame(instance);
        auto &tracker = ZumraTracker::GetInstance();
        // The three pointers are kept because the checks look for these very objects on the later
        // detection.
        const auto m = matrix();
        const auto gender = classification("gender", "female");
        const auto global = std::make_shared<ZumraUniqueID>(5, GLOBAL_ID);
        const std::vector<std::shared_ptr<ZumraObject>> objects = {m, gender, global};
        for (const auto &obj : objects)
            tracker.add_object_to_track(instance.name(), 1, obj);
        // Adding the same matrix again must not lead to two copies, as holds accepts exactly one.
        tracker.add_object_to_track(instance.name(), 1, m); // kept once

        const auto later = next_frame(instance);
        EXPECT_EQ(holds(later, m), c.matrix_carried);
        EXPECT_EQ(holds(later, gender), c.classification_carried);
        EXPECT_EQ(holds(later, global), c.global_id_carried);
        EXPECT_EQ(tracking_ids(later), std::vector<int>{1}) << "the blacklist does not touch the tracking ID";
    }
}

TEST(TrackMetadata, ANewerClassificationOfATypeReplacesTheKeptOne)
{
    TrackerInstance instance("metadata-newer", keeping());
    auto detection = next_frame(instance);
    detection->add_object(classification("age", "child"));
    detection->add_object(classification("mood", "calm"));
    detection = next_frame(instance);
    // This detection already carries the "child" label from the frame before, so it now has two
    // classifications of type age and the track has to settle on the later one. The mood, not
    // renewed here, has to survive.
    detection->add_object(classification("age", "adult"));

    detection = next_frame(instance);
    EXPECT_EQ(labels_of_type(detection, "age"), std::vector<std::string>{"adult"});
    EXPECT_EQ(labels_of_type(detection, "mood"), std::vector<std::string>{"calm"});
}

TEST(TrackMetadata, ADetectionThatBringsAClassificationTypeKeepsItsOwn)
{
    TrackerInstance instance("metadata-own", keeping());
    // Added after the update, so the track picks it up from its last detection when the next frame
    // comes.
    next_frame(instance)->add_object(classification("age", "child"));
    auto detection = detection_at(still);
    detection->add_object(classification("age", "adult")); // from a classifier before the tracker
    instance.update({detection});
    // A single "adult" means that the kept "child" was not added beside the label the detection
    // brought itself.
    EXPECT_EQ(labels_of_type(detection, "age"), std::vector<std::string>{"adult"});
    // The brought label also becomes what the track keeps, so the following detection inherits
    // "adult".
    EXPECT_EQ(labels_of_type(next_frame(instance), "age"), std::vector<std::string>{"adult"});
}

TEST(TrackMetadata, RemoveClassificationsFromTrackStopsThatTypeOnly)
{
    TrackerInstance instance("metadata-remove-classifications", keeping());
    auto &tracker = ZumraTracker::GetInstance();
    auto detection = next_frame(instance);
    detection->add_object(classification("age", "adult"));
    // The age now comes from two sides, "adult" on the last detection and "old" on the track
    // itself. The removal has to cover both, or one of them would return in the next frame.
    tracker.add_object_to_track(instance.name(), 1, classification("age", "old"));
    tracker.add_object_to_track(instance.name(), 1, classification("mood", "calm"));
    detection = next_frame(instance);
    ASSERT_FALSE(labels_of_type(detection, "age").empty());

    tracker.remove_classifications_from_track(instance.name(), 1, "age");
    // The last detection still shows its age label after the removal, so the next frame must not
    // pick it up again from there.
    EXPECT_FALSE(labels_of_type(detection, "age").empty()) << "the detection already made is left alone";
    // The second round guards against a label that stays away for one frame and then returns.
    for (int frame = 0; frame < 2; ++frame) {
        detection = next_frame(instance);
        EXPECT_TRUE(labels_of_type(detection, "age").empty()) << frame;
        EXPECT_EQ(labels_of_type(detection, "mood"), std::vector<std::string>{"calm"}) << frame;
    }

    // A classification of that type made after the removal is kept again.
    detection->add_object(classification("age", "young"));
    // The removal is a one-time cut and not a lasting ban on the type.
    EXPECT_EQ(labels_of_type(next_frame(instance), "age"), std::vector<std::string>{"young"});
}

TEST(TrackMetadata, RemoveMatricesFromTrackKeepsTheRest)
{
    TrackerInstance instance("metadata-remove-matrices", keeping());
    auto &tracker = ZumraTracker::GetInstance();
    next_frame(instance);
    const auto m1 = matrix(), m2 = matrix();
    const auto mood = classification("mood", "calm");
    tracker.add_object_to_track(instance.name(), 1, m1);
    tracker.add_object_to_track(instance.name(), 1, mood);
    // Added after the mood, so the matrices do not sit side by side in the order of adding and the
    // removal has to reach past the object between them.
    tracker.add_object_to_track(instance.name(), 1, m2);
    // Both matrices travel, unlike classifications, where a newer one of the same type takes the
    // place of the older.
    EXPECT_EQ(next_frame(instance)->get_objects_typed(ZUMRA_MATRIX).size(), 2u);

    tracker.remove_matrices_from_track(instance.name(), 1);
    const auto later = next_frame(instance);
    EXPECT_TRUE(later->get_objects_typed(ZUMRA_MATRIX).empty());
    EXPECT_TRUE(holds(later, mood));
}

TEST(TrackMetadata, CarriedRegionsKeepTheirScalingBox)
{
    TrackerInstance instance("metadata-region", keeping());
    next_frame(instance);
    const auto part = std::make_shared<ZumraROI>(ZumraBBox(0.1f, 0.1f, 0.5f, 0.5f));
    ZumraTracker::GetInstance().add_object_to_track(instance.name(), 1, part);
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_TRUE(holds(next_frame(instance), part));
    // The region was attached to detections at 0.4 with width 0.1. Its scaling box must still be
    // the full unit range, because the one shared object sits on several detections and a change
    // made for one would show on all.
    const ZumraBBox scaling = part->get_scaling_bbox();
    EXPECT_EQ(scaling.xmin(), 0.0f);
    EXPECT_EQ(scaling.width(), 1.0f);
}

} // namespace
