/*
 * Runs the zumra_common functions that edit a region's entries: adding detections and
 * classifications, flattening sub-regions into a parent, and removing classifications by type. A
 * test builds a small list of shared pointers, applies an edit and compares the list by pointer,
 * so both the order and the very objects are checked. Two boxes matter throughout: a region's own
 * box, which flattening re-expresses, and its scaling box, which composes when a ZumraROI adds the
 * region. Some flattening tests let a kind query change the list or throw in mid-walk, because a
 * Python override can do the same.
 */
#include "model_test_support.hpp"

namespace {

using namespace model_test;
using namespace zumra_common;

using ObjectList = std::vector<std::shared_ptr<ZumraObject>>;

ZumraBBox box(BoxValues v) { return ZumraBBox(v.xmin, v.ymin, v.width, v.height); }

// Each call makes a new object. Lists are compared by pointer, so two detections with equal values
// still count as different entries.
std::shared_ptr<ZumraDetection> detection(BoxValues b = {0, 0, 1, 1}, float confidence = 0.5f)
{
    return std::make_shared<ZumraDetection>(box(b), "car", confidence);
}

// A box given in fractions of its parent is scaled by the parent's size and shifted by its origin.
// In the second case x is 0.25 * 0.5 + 0.5 = 0.625 and the height is 0.25 * 0.5 = 0.125; the unit
// parent of the third case changes nothing.
TEST(ZumraCommonEdits, FlattenedBoxMeasuresInTheParentsFrame)
{
    struct Case {
        BoxValues bbox, parent, expected;
    };
    const Case cases[] = {
        {{0.5f, 0.5f, 0.5f, 0.5f}, {0.25f, 0.25f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.25f, 0.25f}},
        {{0.25f, 0.5f, 0.5f, 0.25f}, {0.5f, 0, 0.5f, 0.5f}, {0.625f, 0.25f, 0.25f, 0.125f}},
        {{0.1f, 0.2f, 0.3f, 0.4f}, {0, 0, 1, 1}, {0.1f, 0.2f, 0.3f, 0.4f}},
    };
    for (const auto &c : cases)
        expect_box(create_flattened_bbox(box(c.bbox), box(c.parent)), c.expected);
}

// The new detection's scaling box takes in the region's box two times, where add_detections does
// so once. The first time makes it equal to the region's box; the second gives x = 0.25 * 0.5 +
// 0.25 = 0.375 and height 0.25 * 0.25 = 0.0625. The detection's own box stays as given.
TEST(ZumraCommonEdits, AddDetectionComposesTheRegionsBoxTwiceAndAppends)
{
    auto roi = std::make_shared<ZumraROI>(box({0.25f, 0.5f, 0.5f, 0.25f}), "cam0");
    // With an entry already in the list, the back() check below can tell appending from inserting
    // at the front.
    roi->add_object(std::make_shared<PlainObject>());
    auto added = add_detection(roi, box({0.1f, 0.2f, 0.3f, 0.4f}), "person", 0.75f);

    expect_box(added->get_scaling_bbox(), {0.375f, 0.625f, 0.25f, 0.0625f});
    expect_box(added->get_bbox(), {0.1f, 0.2f, 0.3f, 0.4f});
    EXPECT_EQ(added->get_stream_id(), "cam0");
    EXPECT_EQ(added->get_label(), "person");
    EXPECT_EQ(added->get_confidence(), 0.75f);
    EXPECT_EQ(added->get_class_id(), -1);
    EXPECT_EQ(roi->get_objects().back(), added);
    EXPECT_EQ(add_detection(roi, unit_box(), "x", 0.5f, 4)->get_class_id(), 4);

    // A unit box leaves whatever it is composed with unchanged, so here the double composition
    // does not show.
    auto unit_roi = std::make_shared<ZumraROI>(unit_box());
    expect_box(add_detection(unit_roi, unit_box(), "x", 0.5f)->get_scaling_bbox(), {0, 0, 1, 1});
}

// A refused confidence leaves the list as it was, with no half-added detection in it. Both ends of
// the range, 0 and 1, are accepted.
TEST(ZumraCommonEdits, AddDetectionWithABadConfidenceAddsNothing)
{
    auto roi = std::make_shared<ZumraROI>(unit_box());
    for (float confidence : {1.5f, -0.1f})
        expect_invalid_argument([&] { add_detection(roi, unit_box(), "x", confidence); }, confidence_message);
    EXPECT_TRUE(roi->get_objects().empty());
    for (float confidence : {0.0f, 1.0f})
        add_detection(roi, unit_box(), "x", confidence);
    EXPECT_EQ(roi->get_objects().size(), 2u);
}

// The region receives objects of its own, which take on its box and stream while the caller's keep
// theirs. One composition onto the unit scaling box gives exactly the region's box, not the
// (0.375, 0.625, 0.25, 0.0625) that add_detection reaches with the same region.
TEST(ZumraCommonEdits, AddDetectionsAddsCopiesComposedOnce)
{
    auto roi = std::make_shared<ZumraROI>(box({0.25f, 0.5f, 0.5f, 0.25f}), "cam0");
    ZumraDetection d1(unit_box(), 1, "first", 0.25f);
    ZumraDetection d2(unit_box(), 2, "second", 0.75f);
    add_detections(roi, {d1, d2});

    const auto added = get_zumra_detections(roi);
    // A wrong count has to end the test here, since the indexing below would read past the vector.
    ASSERT_EQ(added.size(), 2u);
    EXPECT_NE(added[0].get(), &d1);
    EXPECT_NE(added[1].get(), &d2);
    EXPECT_EQ(added[0]->get_label(), "first");
    EXPECT_EQ(added[1]->get_label(), "second");
    for (const auto &copy : added) {
        expect_box(copy->get_scaling_bbox(), {0.25f, 0.5f, 0.5f, 0.25f});
        EXPECT_EQ(copy->get_stream_id(), "cam0");
    }
    // the given detections are untouched
    expect_box(d1.get_scaling_bbox(), {0, 0, 1, 1});
    EXPECT_EQ(d1.get_stream_id(), "");

    add_detections(roi, {});
    EXPECT_EQ(roi->get_objects().size(), 2u);
}

// Writes the inherited confidence directly, which yields a detection holding a value that the
// adding functions refuse.
struct TamperedDetection : ZumraDetection {
    using ZumraDetection::ZumraDetection;
    void force_confidence(float value) { confidence = value; }
};

// There is no rollback: what was added before the failing detection stays in the region, and the
// ones after it are not reached.
TEST(ZumraCommonEdits, AddDetectionsStopsAtTheFirstCopyThatFailsItsCheck)
{
    auto roi = std::make_shared<ZumraROI>(unit_box());
    TamperedDetection bad(unit_box(), "bad", 0.5f);
    bad.force_confidence(2.0f);
    std::vector<ZumraDetection> detections;
    detections.emplace_back(unit_box(), "good", 0.5f);
    detections.push_back(std::move(bad)); // the move does not check
    detections.emplace_back(unit_box(), "late", 0.5f);

    // The vector is moved because copying it would also copy the bad detection, and that could
    // throw before the good one had been added.
    expect_invalid_argument([&] { add_detections(roi, std::move(detections)); }, confidence_message);
    const auto added = get_zumra_detections(roi);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0]->get_label(), "good");
}

// A classification takes nothing from the region it joins, and the region's own boxes and stream
// stay as they were. As with detections, a bad confidence is refused without changing the list.
TEST(ZumraCommonEdits, AddClassificationAppendsWithoutTouchingTheRegion)
{
    auto roi = std::make_shared<ZumraROI>(box({0.25f, 0.5f, 0.5f, 0.25f}), "cam0");
    roi->add_object(std::make_shared<PlainObject>());
    add_classification(roi, "age", "old", 0.5f);
    add_classification(roi, "age", "young", 0.5f, 3);

    const auto objects = roi->get_objects();
    ASSERT_EQ(objects.size(), 3u);
    auto first = std::dynamic_pointer_cast<ZumraClassification>(objects[1]);
    auto second = std::dynamic_pointer_cast<ZumraClassification>(objects[2]);
    // Both casts must have succeeded before the pointers are used; index 0 holds the plain object
    // added first.
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->get_class_id(), -1);
    EXPECT_EQ(first->get_label(), "old");
    EXPECT_EQ(first->get_classification_type(), "age");
    EXPECT_EQ(second->get_class_id(), 3);
    expect_box(roi->get_bbox(), {0.25f, 0.5f, 0.5f, 0.25f});
    expect_box(roi->get_scaling_bbox(), {0, 0, 1, 1});
    EXPECT_EQ(roi->get_stream_id(), "cam0");

    expect_invalid_argument([&] { add_classification(roi, "age", "x", 1.5f); }, confidence_message);
    EXPECT_EQ(roi->get_objects().size(), 3u);
}

// The walk must not skip an entry when a removal shifts the list. From [a, c1, b, e], taking out b
// puts e in b's place, and a walk that then simply stepped on would miss e. Moved regions go
// behind the parent's existing entries in their old order.
TEST(ZumraCommonEdits, FlattenMovesEveryMatchingRegionAndExaminesTheEntryThatMovesUp)
{
    auto roi = std::make_shared<ZumraROI>(unit_box());
    auto parent = std::make_shared<ZumraROI>(unit_box(), "main");
    auto kept = std::make_shared<PlainObject>();
    parent->add_object(kept);
    auto a = detection(), b = detection(), e = detection();
    auto c1 = std::make_shared<ZumraClassification>("age", "old", 0.5f);
    a->add_object(std::make_shared<PlainObject>());
    // Naming ObjectList gives the different pointer types one element type; a bare braced list of
    // them would not compile in a range-for.
    for (const ObjectList::value_type &obj : ObjectList{a, c1, b, e})
        roi->add_object(obj);

    flatten_zumra_roi(roi, parent, ZUMRA_DETECTION);
    EXPECT_EQ(roi->get_objects(), ObjectList{c1});
    EXPECT_EQ(parent->get_objects(), (ObjectList{kept, a, b, e}));
    // Only the region's direct entries are flattened: a keeps its own sub-object and takes it
    // along.
    EXPECT_EQ(a->get_objects().size(), 1u);
    EXPECT_EQ(b->get_stream_id(), "main");
}

// A detection inside a tile is measured in the tile's frame, so leaving the tile must convert its
// box to the frame the tile itself is measured in. Here x becomes 0.25 * 0.5 + 0.5 = 0.625 and the
// width 0.5 * 0.5 = 0.25, so the detection still covers the same spot.
TEST(ZumraCommonEdits, FlattenReexpressesBoxesAgainstTheRegionTheyLeave)
{
    auto main_roi = std::make_shared<ZumraROI>(unit_box());
    auto tile = std::make_shared<ZumraTileROI>(box({0.5f, 0, 0.5f, 0.5f}), 0, 0.0f, 0.0f, 0, SINGLE_SCALE);
    auto inside = detection({0.25f, 0.5f, 0.5f, 0.25f});
    tile->add_object(inside);
    main_roi->add_object(tile);

    flatten_zumra_roi(tile, main_roi, ZUMRA_DETECTION);
    expect_box(inside->get_bbox(), {0.625f, 0.25f, 0.25f, 0.125f});
    EXPECT_EQ(main_roi->get_objects().back(), inside);
    EXPECT_TRUE(tile->get_objects().empty());
}

// An entry moves only if it answers the wanted kind and really is a region. The classification
// matches its kind but has no box to convert, and the fake answers ZUMRA_DETECTION without being a
// region, so both stay.
TEST(ZumraCommonEdits, FlattenLeavesNonRegionsAndUnmatchedKindsInPlace)
{
    auto roi = std::make_shared<ZumraROI>(unit_box());
    auto parent = std::make_shared<ZumraROI>(unit_box());
    auto d = detection();
    auto c = std::make_shared<ZumraClassification>("age", "old", 0.5f);
    auto fake = std::make_shared<KindOverride<PlainObject>>(ZUMRA_DETECTION);
    const ObjectList all{d, c, fake};
    for (const auto &obj : all)
        roi->add_object(obj);

    for (zumra_object_t kind : {ZUMRA_TILE, ZUMRA_CLASSIFICATION}) {
        flatten_zumra_roi(roi, parent, kind);
        EXPECT_EQ(roi->get_objects(), all);
        EXPECT_TRUE(parent->get_objects().empty());
    }
    flatten_zumra_roi(roi, parent, ZUMRA_DETECTION);
    EXPECT_EQ(roi->get_objects(), (ObjectList{c, fake}));
    EXPECT_EQ(parent->get_objects(), ObjectList{d});
}

// Moved regions land at the end of the very list being walked, and the walk must not reach them
// again. One visit takes d1's x to 0.5 * 0.5 + 0.5 = 0.75; a second would make it 0.875.
TEST(ZumraCommonEdits, FlattenIntoItselfVisitsEachRegionOnce)
{
    auto roi = std::make_shared<ZumraROI>(box({0.5f, 0.5f, 0.5f, 0.5f}));
    auto d1 = detection({0.5f, 0.5f, 0.5f, 0.5f}), d2 = detection();
    auto c = std::make_shared<ZumraClassification>("age", "old", 0.5f);
    // The plain base add leaves the scaling boxes at unit, so the scaling box checked below comes
    // from the flattening alone.
    for (const ObjectList::value_type &obj : ObjectList{d1, c, d2})
        static_cast<ZumraMainObject &>(*roi).add_object(obj);

    flatten_zumra_roi(roi, roi, ZUMRA_DETECTION);
    EXPECT_EQ(roi->get_objects(), (ObjectList{c, d1, d2}));
    expect_box(d1->get_bbox(), {0.75f, 0.75f, 0.25f, 0.25f});
    expect_box(d1->get_scaling_bbox(), {0.5f, 0.5f, 0.5f, 0.5f});
}

// A detection whose kind query first runs `hook`, as a Python override can run any code.
struct HookedDetection : ZumraDetection {
    HookedDetection() : ZumraDetection(unit_box(), "hooked", 0.5f) {}
    zumra_object_t get_type() override
    {
        // Calling an empty std::function throws, so a detection without a hook just answers its
        // kind.
        if (hook)
            hook();
        return ZUMRA_DETECTION;
    }
    std::function<void()> hook;
};

// The list [X, a, D, E], where a's kind query changes it; X, D and E are classifications. The
// moved a is taken out of the list by identity wherever it then stands, or not at all.
TEST(ZumraCommonEdits, FlattenRemovesTheMovedRegionItselfWhenTheListChangesDuringTheWalk)
{
    struct Case {
        const char *name;
        bool into_itself;
        int removed; // position in [X, a, D, E] that a's kind query takes away
        bool from_another_thread;
        std::vector<int> roi_after, parent_after; // positions in [X, a, D, E]
    };
    // When a's query removes X, a slides from position 1 to 0 and D takes its place, so removal by
    // position would drop D. When the query removes a itself, a is still moved, but nothing more
    // may be taken out. With the region as its own parent, the copy of a just appended at the end
    // must survive, which gives [X, D, E, a].
    const Case cases[] = {
        {"X removed", false, 0, false, {2, 3}, {1}},
        {"X removed by another thread", false, 0, true, {2, 3}, {1}},
        {"the moved region removed", false, 1, false, {0, 2, 3}, {1}},
        {"a later entry removed", false, 3, false, {0, 2}, {1}},
        {"into itself, X removed", true, 0, false, {2, 3, 1}, {}},
        {"into itself, X removed by another thread", true, 0, true, {2, 3, 1}, {}},
        {"into itself, the moved region removed", true, 1, false, {0, 2, 3, 1}, {}},
    };
    for (const auto &c : cases) {
        auto roi = std::make_shared<ZumraROI>(unit_box());
        auto parent = c.into_itself ? roi : std::make_shared<ZumraROI>(unit_box());
        auto a = std::make_shared<HookedDetection>();
        const ObjectList all{std::make_shared<ZumraClassification>("x", "X", 0.5f), a,
                             std::make_shared<ZumraClassification>("d", "D", 0.5f),
                             std::make_shared<ZumraClassification>("e", "E", 0.5f)};
        for (const auto &obj : all)
            roi->add_object(obj);
        const auto removed = all[c.removed];
        // Set only after the list is built, so no earlier call can trigger it. It captures by
        // reference: a copied roi pointer would let a region that holds a own itself through the
        // hook and never be released.
        a->hook = [&] {
            auto remove = [&] { roi->remove_object(removed); };
            // The join makes the removal complete before the kind query returns. If the walk held
            // the region's mutex during the query, the other thread would wait for it forever.
            if (c.from_another_thread)
                std::thread(remove).join();
            else
                remove();
        };

        flatten_zumra_roi(roi, parent, ZUMRA_DETECTION);
        auto entries = [&](const std::vector<int> &positions) {
            ObjectList list;
            for (int position : positions)
                list.push_back(all[position]);
            return list;
        };
        EXPECT_EQ(roi->get_objects(), entries(c.roi_after)) << c.name;
        // When the region is its own parent there is no second list, and roi_after already
        // describes the whole result.
        if (!c.into_itself) {
            EXPECT_EQ(parent->get_objects(), entries(c.parent_after)) << c.name;
        }
    }
}

// Once the regions before it have gone, a later region stands before its walk position: it is
// still moved and removed, where removal by position would run past the end of the list.
TEST(ZumraCommonEdits, FlattenMovesEveryRegionAfterTheListShrankBeneathTheWalk)
{
    auto roi = std::make_shared<ZumraROI>(unit_box());
    auto parent = std::make_shared<ZumraROI>(unit_box());
    auto x = std::make_shared<ZumraClassification>("x", "X", 0.5f);
    auto a = std::make_shared<HookedDetection>();
    auto d = detection();
    for (const ObjectList::value_type &obj : ObjectList{x, a, d})
        roi->add_object(obj);
    // Runs while a is being examined: [x, a, d] shrinks to [a, d], and moving a then leaves d
    // alone at position 0.
    a->hook = [&] { roi->remove_object(x); };

    flatten_zumra_roi(roi, parent, ZUMRA_DETECTION);
    EXPECT_TRUE(roi->get_objects().empty());
    EXPECT_EQ(parent->get_objects(), (ObjectList{a, d}));
}

struct RaisingAfter : PlainObject {
    zumra_object_t get_type() override { throw std::runtime_error("override raised"); }
};

// An exception from a kind query passes through to the caller, and the work done so far stands.
// The region already moved is in the parent only, while the raising entry and those behind it stay
// in place, so no entry is lost or held twice.
TEST(ZumraCommonEdits, FlattenStopsAtAFailingKindQueryAndKeepsWhatMoved)
{
    auto roi = std::make_shared<ZumraROI>(unit_box());
    auto parent = std::make_shared<ZumraROI>(unit_box());
    auto moved = detection(), stays = detection();
    auto raising = std::make_shared<RaisingAfter>();
    for (const ObjectList::value_type &obj : ObjectList{moved, raising, stays})
        roi->add_object(obj);

    EXPECT_THROW(flatten_zumra_roi(roi, parent, ZUMRA_DETECTION), std::runtime_error);
    EXPECT_EQ(parent->get_objects(), ObjectList{moved});
    EXPECT_EQ(roi->get_objects(), (ObjectList{raising, stays}));
}

// The type must match exactly, case included, and every match goes, even the object listed twice.
// The fake answers the classification kind but is not a ZumraClassification, so it has no type to
// compare and stays.
TEST(ZumraCommonEdits, RemoveClassificationsTakesExactlyTheMatchingType)
{
    auto roi = std::make_shared<ZumraROI>(unit_box());
    auto age = std::make_shared<ZumraClassification>("age", "old", 0.5f);
    auto age2 = std::make_shared<ZumraClassification>("age", "young", 0.5f);
    auto other = std::make_shared<ZumraClassification>("Age", "x", 0.5f);
    auto untyped = std::make_shared<ZumraClassification>("", "x", 0.5f);
    auto d = detection();
    auto fake = std::make_shared<KindOverride<PlainObject>>(ZUMRA_CLASSIFICATION);
    for (const ObjectList::value_type &obj : ObjectList{age, d, other, age, untyped, age2, fake})
        roi->add_object(obj);

    remove_classifications(roi, "age");
    EXPECT_EQ(roi->get_objects(), (ObjectList{d, other, untyped, fake}));
    remove_classifications(roi, "");
    EXPECT_EQ(roi->get_objects(), (ObjectList{d, other, fake}));
    remove_classifications(roi, "gender");
    EXPECT_EQ(roi->get_objects(), (ObjectList{d, other, fake}));
}

// The message names both the function and the empty argument. The region holds a detection that
// the flatten call with an empty parent would match, so a check made too late would show as a
// missing entry in the final count.
TEST(ZumraCommonEdits, EmptyRegionPointersAreRefusedBeforeAnythingChanges)
{
    auto roi = std::make_shared<ZumraROI>(unit_box());
    roi->add_object(detection());
    const std::shared_ptr<ZumraROI> none;
    struct Case {
        std::string message;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"add_detection: roi is an empty pointer", [&] { add_detection(none, unit_box(), "x", 0.5f); }},
        {"add_detections: roi is an empty pointer", [&] { add_detections(none, {}); }},
        {"add_classification: roi is an empty pointer", [&] { add_classification(none, "t", "x", 0.5f); }},
        {"flatten_zumra_roi: roi is an empty pointer", [&] { flatten_zumra_roi(none, roi, ZUMRA_DETECTION); }},
        {"flatten_zumra_roi: parent_roi is an empty pointer", [&] { flatten_zumra_roi(roi, none, ZUMRA_DETECTION); }},
        {"remove_classifications: roi is an empty pointer", [&] { remove_classifications(none, "t"); }},
    };
    for (const auto &c : cases)
        expect_invalid_argument(c.call, c.message);
    EXPECT_EQ(roi->get_objects().size(), 1u);
}

} // namespace
