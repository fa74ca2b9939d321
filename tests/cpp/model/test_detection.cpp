/*
 * Covers construction, copying, moving and ordering of ZumraDetection. A copy or a move keeps the
 * source's mutex and refers to the same sub-objects through a list of its own, while tensors stay
 * behind. The two differ in the confidence check, which the copy repeats and the move does not,
 * and in the label, which the move takes away. detection_with_children builds the source and
 * expect_same_values compares the fields that survive both.
 */
#include "model_test_support.hpp"

#include <type_traits>

namespace {

using namespace model_test;

using ObjectList = std::vector<std::shared_ptr<ZumraObject>>;

// Breaks the class invariant on purpose, to show that copies check the confidence again.
struct TamperedDetection : ZumraDetection {
    using ZumraDetection::ZumraDetection;
    void force_confidence(float value) { confidence = value; }
};

TEST(ZumraDetection, BothConstructorsCheckTheConfidence)
{
    for (float confidence : accepted_confidences()) {
        ZumraDetection three(unit_box(), "car", confidence);
        ZumraDetection four(unit_box(), 3, "car", confidence);
        // NaN passes the range check, but an equality test on it would fail even when it was
        // stored correctly.
        if (std::isnan(confidence)) {
            EXPECT_TRUE(std::isnan(three.get_confidence()));
            EXPECT_TRUE(std::isnan(four.get_confidence()));
        } else {
            EXPECT_EQ(three.get_confidence(), confidence);
            EXPECT_EQ(four.get_confidence(), confidence);
        }
    }
    for (float confidence : rejected_confidences()) {
        expect_invalid_argument([&] { ZumraDetection(unit_box(), "car", confidence); }, confidence_message);
        expect_invalid_argument([&] { ZumraDetection(unit_box(), 3, "car", confidence); }, confidence_message);
    }
}

TEST(ZumraDetection, ThreeArgumentFormHasNoClassAndAFreshRegion)
{
    ZumraDetection detection(ZumraBBox(0.1f, 0.2f, 0.3f, 0.4f), "", 0.25f);
    EXPECT_EQ(detection.get_class_id(), -1);
    EXPECT_EQ(detection.get_label(), "");
    EXPECT_EQ(detection.get_stream_id(), "");
    expect_box(detection.get_bbox(), {0.1f, 0.2f, 0.3f, 0.4f});
    // A new detection starts with the whole unit square as its scaling box, whatever its own box
    // is.
    expect_box(detection.get_scaling_bbox(), {0, 0, 1, 1});
    EXPECT_TRUE(detection.get_objects().empty());
    EXPECT_FALSE(detection.has_tensors());
    EXPECT_EQ(detection.get_type(), ZUMRA_DETECTION);

    ZumraDetection with_class(unit_box(), 7, "person", 0.5f);
    EXPECT_EQ(with_class.get_class_id(), 7);
    EXPECT_EQ(with_class.get_label(), "person");
}

// Gives the fields values that differ from the defaults, so one that a copy forgot would show. The
// children are also handed back, for comparing the lists by pointer.
std::shared_ptr<ZumraDetection> detection_with_children(ObjectList &children)
{
    auto source = std::make_shared<ZumraDetection>(ZumraBBox(0.1f, 0.2f, 0.3f, 0.4f), 5, "dog", 0.75f);
    source->set_scaling_bbox(ZumraBBox(0.5f, 0.5f, 0.5f, 0.5f));
    source->set_stream_id("cam3");
    children = {std::make_shared<PlainObject>(), std::make_shared<PlainObject>()};
    for (const auto &child : children)
        source->add_object(child);
    source->add_tensor(named_tensor("t"));
    return source;
}

void expect_same_values(ZumraDetection &copy, ZumraDetection &source)
{
    // The boxes are compared with the literals from detection_with_children, so a source that was
    // changed along the way is not mistaken for a match. The label is left to the callers, since a
    // move empties it in the source.
    expect_box(copy.get_bbox(), {0.1f, 0.2f, 0.3f, 0.4f});
    expect_box(copy.get_scaling_bbox(), {0.5f, 0.5f, 0.5f, 0.5f});
    EXPECT_EQ(copy.get_stream_id(), source.get_stream_id());
    EXPECT_EQ(copy.get_confidence(), source.get_confidence());
    EXPECT_EQ(copy.get_class_id(), source.get_class_id());
}

TEST(ZumraDetection, CopySharesMutexAndSubObjectsButTakesNoTensors)
{
    ObjectList children;
    auto source = detection_with_children(children);
    ZumraDetection copy(*source);

    EXPECT_EQ(copy.mutex, source->mutex);
    EXPECT_EQ(copy.get_objects(), children);
    EXPECT_FALSE(copy.has_tensors());
    EXPECT_TRUE(source->has_tensors());
    // Copying does not carry over shared ownership. This copy lives on the stack, so no shared_ptr
    // owns it and shared_from_this would throw std::bad_weak_ptr.
    EXPECT_TRUE(copy.weak_from_this().expired());
    expect_same_values(copy, *source);
    EXPECT_EQ(copy.get_label(), "dog");

    // The entries are shared but the lists are not: the copy grows to three while the source keeps
    // its two.
    copy.add_object(std::make_shared<PlainObject>());
    EXPECT_EQ(source->get_objects(), children);
    EXPECT_EQ(copy.get_objects().size(), 3u);
}

TEST(ZumraDetection, MoveTakesOnlyTheLabelFromItsSource)
{
    // When it grows, std::vector copies its elements instead if their move may throw and they can
    // be copied. The copy here can throw on a bad confidence, so losing noexcept would change what
    // a growing vector does.
    static_assert(std::is_nothrow_move_constructible<ZumraDetection>::value, "vectors relocate through the move");
    ObjectList children;
    auto source = detection_with_children(children);
    ZumraDetection moved(std::move(*source));

    EXPECT_EQ(moved.get_label(), "dog");
    // The source is read after the move on purpose: apart from the label it has to remain a
    // complete, usable detection.
    EXPECT_EQ(source->get_label(), "");
    EXPECT_EQ(moved.mutex, source->mutex);
    EXPECT_EQ(moved.get_objects(), children);
    EXPECT_EQ(source->get_objects(), children);
    EXPECT_FALSE(moved.has_tensors());
    EXPECT_TRUE(source->has_tensors());
    expect_same_values(moved, *source);
}

TEST(ZumraDetection, CopyChecksTheConfidenceAgain)
{
    TamperedDetection tampered(unit_box(), "car", 0.5f);
    tampered.force_confidence(1.5f);
    // The named local makes this a copy construction, which has to throw because 1.5 is above the
    // range.
    expect_invalid_argument([&] { ZumraDetection copy(tampered); }, confidence_message);
}

TEST(ZumraDetection, ComparesByConfidenceAndNaNIsNeitherLessNorGreater)
{
    // Each comparison with NaN is false, so both operators are listed separately: for NaN and 0.5
    // neither a < b nor a > b holds, and one result cannot be derived from the other.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float a, b;
        bool less, greater;
    };
    const Case cases[] = {
        {0.3f, 0.7f, true, false}, {0.7f, 0.3f, false, true}, {0.5f, 0.5f, false, false},
        {nan, 0.5f, false, false}, {0.5f, nan, false, false}, {nan, nan, false, false},
    };
    for (const auto &c : cases) {
        // The labels keep the same order in each case, so a comparison that looked at them would
        // fail for 0.7 against 0.3.
        ZumraDetection a(unit_box(), "a", c.a), b(unit_box(), "b", c.b);
        EXPECT_EQ(a < b, c.less) << c.a << " < " << c.b;
        EXPECT_EQ(a > b, c.greater) << c.a << " > " << c.b;
    }
}

TEST(ZumraDetection, GettersAndGetTypeReleaseTheMutex)
{
    ZumraDetection detection(unit_box(), "car", 0.5f);
    detection.get_type();
    detection.get_label();
    detection.get_confidence();
    detection.get_class_id();
    // is_locked asks from another thread, so it would also notice a lock that this thread had
    // kept.
    EXPECT_FALSE(is_locked(*detection.mutex));
}

} // namespace
