// Several threads edit and query shared regions, detections and a copy that shares its source's
// mutex. The test must end (no deadlock, sanitizers clean) and leave lists that add up.
#include "model_test_support.hpp"

#include <atomic>
#include <map>

namespace {

using namespace model_test;
using namespace zumra_common;

// Must stay even, because the expected totals use rounds / 2 for the objects that each editor
// keeps.
constexpr int rounds = 200;

// Each editor tags its objects with its own number and keeps every other one it adds.
void edit(ZumraROI &target, int tag)
{
    for (int i = 0; i < rounds; ++i) {
        auto meta = std::make_shared<ZumraUserMeta>(tag, "", 0.0f);
        target.add_object(meta);
        target.add_object(std::make_shared<ZumraClassification>("tag" + std::to_string(tag), "x", 0.5f));
        // Odd rounds take back the object just added, so the even rounds 0, 2, ... 198 leave 100
        // of 200.
        if (i % 2 == 1)
            target.remove_object(meta);
    }
    // shared_from_this needs a target already owned by a shared_ptr, which holds for the three
    // regions the test passes in. Each editor removes only its own type, so the two that share the
    // root do not disturb each other's classifications.
    remove_classifications(std::static_pointer_cast<ZumraROI>(target.shared_from_this()), "tag" + std::to_string(tag));
}

void churn_tensors(ZumraMainObject &target, const std::string &prefix)
{
    for (int i = 0; i < rounds; ++i) {
        // Names repeat every five rounds but the list is cleared every seven, so a name can be
        // added while it is still present: round 6 adds number 1 again, which has been there since
        // round 1.
        target.add_tensor(named_tensor(prefix + std::to_string(i % 5)));
        target.get_tensors();
        try {
            // Round 1 is a case where the lookup fails: round 0 cleared the list and only the name
            // ending in 1 has been added since.
            target.get_tensor(prefix + "0");
        } catch (const std::invalid_argument &) {
            // cleared by this thread a moment ago
        }
        if (i % 7 == 0)
            target.clear_tensors();
    }
}

void query(const std::shared_ptr<ZumraROI> &target, std::atomic<bool> &stop)
{
    // The results are dropped on purpose; these calls exist to overlap with the writers.
    while (!stop.load()) {
        get_zumra_detections(target);
        get_zumra_classifications(target);
        has_classifications(target, "tag1");
        get_zumra_roi_instances(target);
        target->get_objects_typed(ZUMRA_USER_META);
        target->has_tensors();
    }
}

void read_fields(ZumraDetection &detection, std::atomic<bool> &stop)
{
    while (!stop.load()) {
        detection.get_bbox();
        detection.get_scaling_bbox();
        detection.get_stream_id();
        detection.get_label();
        detection.get_confidence();
        detection.get_class_id();
        detection.get_type();
    }
}

std::map<int, int> user_meta_count_by_tag(const std::shared_ptr<ZumraROI> &target)
{
    std::map<int, int> counts;
    // Called after the threads have been joined, so the counts are final. Detections and
    // classifications in the list fail the cast and are skipped.
    for (const auto &obj : target->get_objects()) {
        EXPECT_TRUE(obj);
        if (auto meta = std::dynamic_pointer_cast<ZumraUserMeta>(obj))
            ++counts[meta->get_user_int()];
    }
    return counts;
}

TEST(Concurrency, SharedObjectsStayConsistentUnderConcurrentEditsAndQueries)
{
    auto root = std::make_shared<ZumraROI>(unit_box(), "cam0");
    auto detection = std::make_shared<ZumraDetection>(ZumraBBox(0.25f, 0.25f, 0.5f, 0.5f), "car", 0.5f);
    // Copied while the detection has no children, so both lists start empty and grow apart even
    // though one mutex guards them.
    auto copy = std::make_shared<ZumraDetection>(*detection);
    ASSERT_EQ(copy->mutex, detection->mutex);
    root->add_object(detection);
    detection->add_object(copy); // asking the copy its kind locks the parent's own mutex

    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (const auto &target : {root, std::static_pointer_cast<ZumraROI>(detection), std::static_pointer_cast<ZumraROI>(copy)})
        readers.emplace_back(query, target, std::ref(stop));
    // std::thread copies its arguments, so std::ref is needed to make the reader work on the
    // shared detection itself.
    readers.emplace_back(read_fields, std::ref(*detection), std::ref(stop));
    readers.emplace_back(read_fields, std::ref(*copy), std::ref(stop));

    std::vector<std::thread> writers;
    writers.emplace_back(edit, std::ref(*root), 1);
    writers.emplace_back(edit, std::ref(*root), 2);
    writers.emplace_back(edit, std::ref(*detection), 3);
    writers.emplace_back(edit, std::ref(*copy), 4);
    writers.emplace_back(churn_tensors, std::ref(*root), "r");
    writers.emplace_back(churn_tensors, std::ref(*detection), "d");
    // Rewrites the box of the detection and the stream id of its copy while read_fields reads both
    // objects, so two objects behind one mutex are changed and read at once.
    writers.emplace_back([&] {
        for (int i = 0; i < rounds; ++i) {
            add_detection(root, unit_box(), "added", 0.5f);
            detection->set_bbox(ZumraBBox(0.25f, 0.25f, 0.5f, 0.5f));
            copy->set_stream_id("cam" + std::to_string(i));
        }
    });
    for (auto &writer : writers)
        writer.join();
    // Set only after the writers are done, so the readers run through the whole period of edits.
    // Without it their loops would not end and the joins below would hang.
    stop = true;
    for (auto &reader : readers)
        reader.join();

    const std::map<int, int> root_counts{{1, rounds / 2}, {2, rounds / 2}};
    EXPECT_EQ(user_meta_count_by_tag(root), root_counts);
    EXPECT_EQ(user_meta_count_by_tag(detection), (std::map<int, int>{{3, rounds / 2}}));
    EXPECT_EQ(user_meta_count_by_tag(copy), (std::map<int, int>{{4, rounds / 2}}));
    EXPECT_TRUE(get_zumra_classifications(root).empty());
    EXPECT_TRUE(get_zumra_classifications(detection).empty());
    EXPECT_TRUE(get_zumra_classifications(copy).empty());
    // The detection added at the start plus one from each round of the last writer: 1 + 200 = 201.
    EXPECT_EQ(get_zumra_detections(root).size(), 1u + rounds);
    EXPECT_EQ(get_zumra_detections(detection).size(), 1u);
    // One detection, 200 added ones and 100 kept objects from each of two editors make 401. The
    // classifications are gone by then.
    EXPECT_EQ(root->get_objects().size(), 1u + rounds + rounds);
    EXPECT_FALSE(is_locked(*root->mutex));
    // This also answers for the copy, which has the same mutex.
    EXPECT_FALSE(is_locked(*detection->mutex));
}

} // namespace
