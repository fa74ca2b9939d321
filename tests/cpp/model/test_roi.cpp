/*
 * Checks how a region and its ZumraMainObject base keep sub-objects, tensors, boxes and the mutex
 * that guards them. Leaves are told apart by address alone, so comparing lists checks both
 * identity and order. Adding through ZumraROI changes the sub-region being added, while adding
 * through the base only appends, and several tests rest on that difference. The last tests cover
 * the locking rule that kind queries run with the parent's mutex free, because an override may
 * call back into the parent.
 */
#include "model_test_support.hpp"

namespace {

using namespace model_test;

using ObjectList = std::vector<std::shared_ptr<ZumraObject>>;

std::shared_ptr<ZumraROI> make_roi(BoxValues box = {0, 0, 1, 1}, const std::string &stream_id = "")
{
    return std::make_shared<ZumraROI>(ZumraBBox(box.xmin, box.ymin, box.width, box.height), stream_id);
}

// Each call gives a distinct object with no box or stream, so adding it to a region changes
// nothing but the list.
std::shared_ptr<ZumraObject> make_leaf() { return std::make_shared<PlainObject>(); }

TEST(ZumraROI, StartsWithUnitScalingBoxEmptyStreamAndNoEntries)
{
    auto roi = make_roi({0.1f, 0.2f, 0.3f, 0.4f});
    expect_box(roi->get_bbox(), {0.1f, 0.2f, 0.3f, 0.4f});
    expect_box(roi->get_scaling_bbox(), {0, 0, 1, 1});
    EXPECT_EQ(roi->get_stream_id(), "");
    EXPECT_EQ(roi->get_type(), ZUMRA_ROI);
    EXPECT_TRUE(roi->get_objects().empty());
    EXPECT_FALSE(roi->has_tensors());
    EXPECT_EQ(make_roi({0, 0, 1, 1}, "cam0")->get_stream_id(), "cam0");
}

// A new scaling box becomes the outer frame of the one already held. Setting the half-size box
// twice gives 0.5 * 0.5 + 0.5 = 0.75 for the origin and 0.5 * 0.5 = 0.25 for the size.
TEST(ZumraROI, SettersReplaceBoxAndStreamButComposeTheScalingBox)
{
    auto roi = make_roi();
    roi->set_bbox(ZumraBBox(0.5f, 0.25f, 0.125f, 2.0f));
    expect_box(roi->get_bbox(), {0.5f, 0.25f, 0.125f, 2.0f});
    roi->set_stream_id("cam1");
    EXPECT_EQ(roi->get_stream_id(), "cam1");

    roi->set_scaling_bbox(ZumraBBox(0.5f, 0.5f, 0.5f, 0.5f));
    expect_box(roi->get_scaling_bbox(), {0.5f, 0.5f, 0.5f, 0.5f});
    roi->set_scaling_bbox(ZumraBBox(0.5f, 0.5f, 0.5f, 0.5f));
    expect_box(roi->get_scaling_bbox(), {0.75f, 0.75f, 0.25f, 0.25f});
    // Asymmetric values tell the outer box from the inner one.
    roi->set_scaling_bbox(ZumraBBox(0.0f, 0.5f, 2.0f, 4.0f));
    // With the new box outermost, x is 0.75 * 2 + 0 = 1.5 and y is 0.75 * 4 + 0.5 = 3.5. The
    // opposite nesting would leave x at 0.75.
    expect_box(roi->get_scaling_bbox(), {1.5f, 3.5f, 0.5f, 1.0f});
}

// The region's box goes into the sub-region's scaling box and its stream replaces the one set
// before, while the sub-region's own box stays relative to its parent. A classification is not a
// region and is simply appended.
TEST(ZumraROI, AddObjectCarriesBoxAndStreamIntoSubRegionsOnly)
{
    auto roi = make_roi({0.1f, 0.2f, 0.5f, 0.4f}, "cam0");
    auto detection = std::make_shared<ZumraDetection>(unit_box(), "car", 0.5f);
    detection->set_stream_id("old");
    auto classification = std::make_shared<ZumraClassification>("age", "old", 0.5f);

    roi->add_object(detection);
    roi->add_object(classification);

    expect_box(detection->get_scaling_bbox(), {0.1f, 0.2f, 0.5f, 0.4f});
    expect_box(detection->get_bbox(), {0, 0, 1, 1});
    EXPECT_EQ(detection->get_stream_id(), "cam0");
    EXPECT_EQ(roi->get_objects(), (ObjectList{detection, classification}));
    expect_box(roi->get_bbox(), {0.1f, 0.2f, 0.5f, 0.4f});
}

// Adding does not look for duplicates: the child is listed twice and its scaling box shrinks with
// each add, from size 0.5 to 0.25. Code that adds a region again must expect this.
TEST(ZumraROI, AddingARegionTwiceComposesTwiceAndAnEmptyStreamOverwrites)
{
    auto parent = make_roi({0.5f, 0.5f, 0.5f, 0.5f});
    auto child = make_roi({0, 0, 1, 1}, "cam9");
    parent->add_object(child);
    parent->add_object(child);
    expect_box(child->get_scaling_bbox(), {0.75f, 0.75f, 0.25f, 0.25f});
    EXPECT_EQ(child->get_stream_id(), "");
    EXPECT_EQ(parent->get_objects(), (ObjectList{child, child}));
}

// The base's add_object is not virtual, so calling it through a ZumraMainObject reference skips
// the carrying of box and stream even though the object is a ZumraROI.
TEST(ZumraMainObject, PlainAddObjectLeavesARegionAsItIs)
{
    auto parent = make_roi({0.5f, 0.5f, 0.5f, 0.5f}, "cam0");
    auto child = make_roi();
    static_cast<ZumraMainObject &>(*parent).add_object(child);
    expect_box(child->get_scaling_bbox(), {0, 0, 1, 1});
    EXPECT_EQ(child->get_stream_id(), "");
    EXPECT_EQ(parent->get_objects(), ObjectList{child});
}

TEST(ZumraMainObject, EmptyPointersAreRefusedAndChangeNothing)
{
    auto roi = make_roi();
    roi->add_object(make_leaf());
    // get_objects returns a list that later edits leave alone, so it can serve as the state to
    // compare with.
    const auto before = roi->get_objects();
    const std::function<void()> calls[] = {
        [&] { roi->add_object(nullptr); },
        [&] { static_cast<ZumraMainObject &>(*roi).add_object(nullptr); },
    };
    for (const auto &call : calls)
        expect_invalid_argument(call, "Cannot add an empty object pointer");
    expect_invalid_argument([&] { roi->add_tensor(nullptr); }, "Cannot add an empty tensor pointer");
    EXPECT_EQ(roi->get_objects(), before);
    EXPECT_FALSE(roi->has_tensors());
}

// Removal by pointer takes out all entries for that object, unlike remove_one_entry. An object
// that is not in the list, or an empty pointer, is ignored without an exception.
TEST(ZumraMainObject, RemovingByPointerDropsEveryDuplicateAndKeepsTheOrder)
{
    auto roi = make_roi();
    auto a = make_leaf(), b = make_leaf(), c = make_leaf();
    for (const auto &obj : {a, b, a, c, a})
        roi->add_object(obj);
    EXPECT_EQ(roi->get_objects().size(), 5u);

    roi->remove_object(make_leaf());
    EXPECT_EQ(roi->get_objects(), (ObjectList{a, b, a, c, a}));
    roi->remove_object(std::shared_ptr<ZumraObject>());
    EXPECT_EQ(roi->get_objects(), (ObjectList{a, b, a, c, a}));

    roi->remove_object(a);
    EXPECT_EQ(roi->get_objects(), (ObjectList{b, c}));
}

// An index takes out just the entry at that position, and the rest close up in order. Unlike an
// unknown pointer, a position past the end is an error, and it leaves the list unchanged.
TEST(ZumraMainObject, RemovingByIndexTakesOneEntryOrThrowsForAPositionPastTheEnd)
{
    struct Case {
        unsigned int index;
        std::vector<int> expected; // positions in a, b, c that remain
    };
    const Case cases[] = {{0, {1, 2}}, {1, {0, 2}}, {2, {0, 1}}};
    for (const auto &c : cases) {
        auto roi = make_roi();
        ObjectList abc{make_leaf(), make_leaf(), make_leaf()};
        for (const auto &obj : abc)
            roi->add_object(obj);
        roi->remove_object(c.index);
        ObjectList expected;
        for (int position : c.expected)
            expected.push_back(abc[position]);
        EXPECT_EQ(roi->get_objects(), expected) << "index " << c.index;
    }

    auto roi = make_roi();
    ObjectList ab{make_leaf(), make_leaf()};
    for (const auto &obj : ab)
        roi->add_object(obj);
    // For two entries, 2 is the first position past the end. The largest value would wrap to 0 in
    // a range check that added one to the index.
    for (unsigned int index : {2u, 3u, std::numeric_limits<unsigned int>::max()}) {
        EXPECT_THROW(roi->remove_object(index), std::out_of_range) << "index " << index;
        EXPECT_EQ(roi->get_objects(), ab);
    }
    EXPECT_THROW(make_roi()->remove_object(0u), std::out_of_range);
}

// The index is only a hint of where the object stood: if another entry is there now, the first
// match is taken instead. In [a, b, a] with index 1, position 1 holds b, so the a at position 0
// goes. With spare_last the final entry is never taken, which protects an object just appended
// again to the list it is leaving; in [b, a] nothing is then removed.
TEST(ZumraMainObject, RemovingOneEntryTakesTheGivenPositionElseTheFirstMatchElseNothing)
{
    auto a = make_leaf(), b = make_leaf(), c = make_leaf();
    struct Case {
        const char *name;
        ObjectList entries;
        unsigned int index;
        bool spare_last;
        ObjectList expected;
    };
    const Case cases[] = {
        {"at the position", {a, b, a}, 2, false, {a, b}},
        {"moved away from the position", {a, b, a}, 1, false, {b, a}},
        {"position past the end", {b, a}, 5, false, {b}},
        {"absent", {b, c}, 0, false, {b, c}},
        {"last spared, earlier one at the position", {a, b, a}, 0, true, {b, a}},
        {"last spared, position holds it", {a, b, a}, 2, true, {b, a}},
        {"only the spared one left", {b, a}, 1, true, {b, a}},
        {"absent, with spare", {b, c}, 0, true, {b, c}},
    };
    for (const auto &c : cases) {
        auto roi = make_roi();
        for (const auto &obj : c.entries)
            roi->add_object(obj);
        roi->remove_one_entry(c.index, a, c.spare_last);
        EXPECT_EQ(roi->get_objects(), c.expected) << c.name;
    }
}

// A later tensor with a name already present is dropped without an error, so the pointer obtained
// for a name stays the first one added. The order of adding is not kept: tensors come back sorted
// by name.
TEST(ZumraMainObject, FirstTensorOfANameWinsAndTensorsComeBackInNameOrder)
{
    auto roi = make_roi();
    auto first_b = named_tensor("b");
    for (const auto &tensor : {first_b, named_tensor("a"), named_tensor("ab"), named_tensor("b")})
        roi->add_tensor(tensor);

    std::vector<std::string> names;
    for (const auto &tensor : roi->get_tensors())
        names.push_back(tensor->name());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "ab", "b"}));
    EXPECT_EQ(roi->get_tensor("b"), first_b);
    EXPECT_TRUE(roi->has_tensors());

    roi->clear_tensors();
    EXPECT_FALSE(roi->has_tensors());
    EXPECT_TRUE(roi->get_tensors().empty());
}

// Names must match in full: asking for "conv" does not find "conv1".
TEST(ZumraMainObject, MissingTensorNamesTheTensorInTheError)
{
    auto roi = make_roi();
    expect_invalid_argument([&] { roi->get_tensor("x"); }, "No tensor with name x");
    roi->add_tensor(named_tensor("conv1"));
    expect_invalid_argument([&] { roi->get_tensor("conv"); }, "No tensor with name conv");
}

TEST(ZumraMainObject, SelfLinkGivesBackTheOwningPointer)
{
    auto roi = make_roi();
    EXPECT_EQ(roi->shared_from_this(), std::static_pointer_cast<ZumraMainObject>(roi));
}

// The copy has its own list, but its entries are the same objects, and both regions lock one
// mutex. Holding that mutex through one region therefore also blocks calls on the other.
TEST(ZumraROI, CopySharesMutexAndSubObjectsButNeitherTensorsNorSelfLink)
{
    auto source = make_roi({0.1f, 0.2f, 0.3f, 0.4f}, "cam0");
    source->set_scaling_bbox(ZumraBBox(0.5f, 0.5f, 0.5f, 0.5f));
    auto a = make_leaf(), b = make_leaf();
    source->add_object(a);
    source->add_object(b);
    source->add_tensor(named_tensor("t"));

    ZumraROI copy(*source);
    EXPECT_EQ(copy.mutex, source->mutex);
    EXPECT_EQ(copy.get_objects(), (ObjectList{a, b}));
    EXPECT_FALSE(copy.has_tensors());
    // The copy lives on the stack with no shared pointer owning it, so its self-link must be empty
    // and not lead to the source.
    EXPECT_TRUE(copy.weak_from_this().expired());
    expect_box(copy.get_bbox(), {0.1f, 0.2f, 0.3f, 0.4f});
    expect_box(copy.get_scaling_bbox(), {0.5f, 0.5f, 0.5f, 0.5f});
    EXPECT_EQ(copy.get_stream_id(), "cam0");

    copy.add_object(make_leaf());
    EXPECT_EQ(source->get_objects(), (ObjectList{a, b}));
}

// Like a Python get_type override that looks at its parent.
struct ChildAskingItsParent : ZumraObject {
    explicit ChildAskingItsParent(ZumraMainObject &parent) : parent(parent) {}
    zumra_object_t get_type() override
    {
        parent_was_locked = is_locked(*parent.mutex);
        if (!parent_was_locked) // calling in under the lock would hang the test instead of failing it
            seen_siblings = parent.get_objects().size();
        return ZUMRA_LANDMARKS;
    }
    // A plain reference, since the parent's list owns this child and an owning pointer back would
    // keep both alive forever.
    ZumraMainObject &parent;
    // Starts as true so that a child whose kind was never asked fails the test.
    bool parent_was_locked = true;
    size_t seen_siblings = 0;
};

TEST(ZumraMainObject, TypedQueryAsksKindsWithoutHoldingTheParentsMutex)
{
    auto roi = make_roi();
    auto asking = std::make_shared<ChildAskingItsParent>(*roi);
    auto detection = std::make_shared<ZumraDetection>(unit_box(), "car", 0.5f);
    roi->add_object(detection);
    roi->add_object(asking);
    roi->add_object(make_leaf());

    // The child counts as landmarks on its answer alone, without being of that class; the typed
    // query does not check the class.
    EXPECT_EQ(roi->get_objects_typed(ZUMRA_LANDMARKS), ObjectList{asking});
    EXPECT_FALSE(asking->parent_was_locked);
    EXPECT_EQ(asking->seen_siblings, 3u);
    EXPECT_EQ(roi->get_objects_typed(ZUMRA_DETECTION), ObjectList{detection});
    EXPECT_TRUE(roi->get_objects_typed(ZUMRA_TILE).empty());
}

struct ThrowingKind : ZumraObject {
    zumra_object_t get_type() override { throw std::runtime_error("override raised"); }
};

// The leaf matches before the second entry throws, but the caller gets the exception and no
// partial result. The mutex must be free afterwards, or the next call on the region would hang.
TEST(ZumraMainObject, AnExceptionFromGetTypeLeavesTheQueryWithTheMutexFree)
{
    auto roi = make_roi();
    roi->add_object(make_leaf());
    roi->add_object(std::make_shared<ThrowingKind>());
    EXPECT_THROW(roi->get_objects_typed(ZUMRA_USER_META), std::runtime_error);
    EXPECT_FALSE(is_locked(*roi->mutex));
    EXPECT_EQ(roi->get_objects().size(), 2u);
}

} // namespace
