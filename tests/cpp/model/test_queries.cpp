/*
 * Pins down how the query functions pick sub-objects out of a region: by reported kind, by
 * unique-id mode, by classification type or by class. Results come back in the order the objects
 * were added, repeat duplicates and point at the region's own sub-objects, not at copies. The
 * tests fill a region with real objects, or with objects whose kind and class disagree, and
 * compare the addresses returned. Only the direct children count, and an empty region pointer is
 * an error, unlike a region without entries.
 */
#include "model_test_support.hpp"

namespace {

using namespace model_test;
using namespace zumra_common;

// Reduces a typed result to base-class addresses, so that one expected list can be compared with
// queries of different element types. Order and duplicates survive, which makes the comparison
// check both.
template <typename T> std::vector<ZumraObject *> addresses(const std::vector<std::shared_ptr<T>> &objects)
{
    std::vector<ZumraObject *> result;
    for (const auto &obj : objects)
        result.push_back(obj.get());
    return result;
}

// The frame of the worked example: D1, T1, C1 (age), D2, U1 (tracking), U2 (global).
struct Frame {
    std::shared_ptr<ZumraROI> roi = std::make_shared<ZumraROI>(unit_box());
    std::shared_ptr<ZumraDetection> d1 = std::make_shared<ZumraDetection>(unit_box(), "car", 0.5f);
    std::shared_ptr<ZumraTileROI> t1 = std::make_shared<ZumraTileROI>(unit_box(), 0, 0.0f, 0.0f, 0, SINGLE_SCALE);
    std::shared_ptr<ZumraClassification> c1 = std::make_shared<ZumraClassification>("age", "old", 0.5f);
    std::shared_ptr<ZumraDetection> d2 = std::make_shared<ZumraDetection>(unit_box(), "dog", 0.5f);
    std::shared_ptr<ZumraUniqueID> u1 = std::make_shared<ZumraUniqueID>(1, TRACKING_ID);
    std::shared_ptr<ZumraUniqueID> u2 = std::make_shared<ZumraUniqueID>(2, GLOBAL_ID);

    Frame()
    {
        // The explicit conversions give the list a single element type, which a braced list in a
        // range-for needs. The order here is the order the queries are expected to keep.
        for (std::shared_ptr<ZumraObject> obj : {std::shared_ptr<ZumraObject>(d1), std::shared_ptr<ZumraObject>(t1),
                                                 std::shared_ptr<ZumraObject>(c1), std::shared_ptr<ZumraObject>(d2),
                                                 std::shared_ptr<ZumraObject>(u1), std::shared_ptr<ZumraObject>(u2)})
            roi->add_object(obj);
    }
};

TEST(ZumraCommonQueries, WorkedExampleSelectsByKindModeAndClass)
{
    Frame f;
    using Expected = std::vector<ZumraObject *>;
    EXPECT_EQ(addresses(get_zumra_detections(f.roi)), (Expected{f.d1.get(), f.d2.get()}));
    EXPECT_EQ(addresses(get_zumra_tiles(f.roi)), (Expected{f.t1.get()}));
    EXPECT_EQ(addresses(get_zumra_unique_id(f.roi)), (Expected{f.u1.get(), f.u2.get()}));
    // Both ids have the same kind, so only the mode separates them: u1 was built with TRACKING_ID
    // and u2 with GLOBAL_ID.
    EXPECT_EQ(addresses(get_zumra_track_id(f.roi)), (Expected{f.u1.get()}));
    EXPECT_EQ(addresses(get_zumra_global_id(f.roi)), (Expected{f.u2.get()}));
    // The tile sits between the two detections, as it was added. The region-instance query merges
    // kinds in list order and does not group them.
    EXPECT_EQ(addresses(get_zumra_roi_instances(f.roi)), (Expected{f.d1.get(), f.t1.get(), f.d2.get()}));
    EXPECT_EQ(addresses(get_zumra_classifications(f.roi)), (Expected{f.c1.get()}));
    EXPECT_TRUE(get_zumra_landmarks(f.roi).empty());
}

TEST(ZumraCommonQueries, ClassificationTypesMatchExactly)
{
    auto roi = std::make_shared<ZumraROI>(unit_box());
    auto age = std::make_shared<ZumraClassification>("age", "old", 0.5f);
    // Near misses of "age": other case, a trailing space and a prefix, plus an unrelated type. A
    // match that trimmed, folded case or compared prefixes would pick up one of them.
    for (const char *type : {"Age", "age ", "ag", "gender"})
        roi->add_object(std::make_shared<ZumraClassification>(type, "x", 0.5f));
    roi->add_object(age);
    // The same object is added twice on purpose: with the four above the region holds 6 entries,
    // and the filter for "age" must return this one twice.
    roi->add_object(age);

    EXPECT_EQ(get_zumra_classifications(roi).size(), 6u);
    // For this query an empty type means no filter, so the result is the same 6 entries as without
    // the argument.
    EXPECT_EQ(get_zumra_classifications(roi, "").size(), 6u);
    EXPECT_EQ(addresses(get_zumra_classifications(roi, "age")), (std::vector<ZumraObject *>{age.get(), age.get()}));
    EXPECT_TRUE(get_zumra_classifications(roi, "a").empty());

    struct Case {
        const char *type;
        bool found;
    };
    // An empty type is no wildcard here, unlike in get_zumra_classifications: it is looked up
    // literally and not found, although the region has 6 classifications. "Age" is found because
    // one of the near misses was stored under exactly that spelling.
    const Case cases[] = {{"age", true}, {"Age", true}, {"AGE", false}, {"", false}, {"ge", false}};
    for (const auto &c : cases)
        EXPECT_EQ(has_classifications(roi, c.type), c.found) << "type '" << c.type << "'";
    // Once a classification with an empty type is stored, the literal lookup for "" succeeds.
    roi->add_object(std::make_shared<ZumraClassification>("", "x", 0.5f));
    EXPECT_TRUE(has_classifications(roi, ""));
}

TEST(ZumraCommonQueries, OnlyTheRegionsOwnListIsSearched)
{
    auto roi = std::make_shared<ZumraROI>(unit_box());
    auto outer = std::make_shared<ZumraDetection>(unit_box(), "car", 0.5f);
    // The wheel and the age classification hang below the car, one level too deep for queries on
    // the region to reach.
    outer->add_object(std::make_shared<ZumraDetection>(unit_box(), "wheel", 0.5f));
    outer->add_object(std::make_shared<ZumraClassification>("age", "old", 0.5f));
    roi->add_object(outer);
    EXPECT_EQ(addresses(get_zumra_detections(roi)), (std::vector<ZumraObject *>{outer.get()}));
    EXPECT_FALSE(has_classifications(roi, "age"));
    EXPECT_EQ(get_zumra_roi_instances(roi).size(), 1u);
}

TEST(ZumraCommonQueries, ResultsShareTheRegionsSubObjects)
{
    Frame f;
    // Writes through a pointer taken from one query; the next query and the original d1 both see
    // the change, which would fail if results were copies.
    add_classification(get_zumra_detections(f.roi).front(), "color", "red", 0.5f);
    EXPECT_TRUE(has_classifications(get_zumra_detections(f.roi).front(), "color"));
    EXPECT_TRUE(has_classifications(f.d1, "color"));
}

TEST(ZumraCommonQueries, AKindWithoutItsClassGivesAnEmptyPointerOrIsPassedOver)
{
    auto roi = std::make_shared<ZumraROI>(unit_box());
    // These objects report a kind that their class does not back up: two plain objects claim to be
    // a detection and a unique id, and a real detection claims to be a classification.
    auto fake_detection = std::make_shared<KindOverride<PlainObject>>(ZUMRA_DETECTION);
    auto fake_unique_id = std::make_shared<KindOverride<PlainObject>>(ZUMRA_UNIQUE_ID);
    auto detection_as_classification =
        std::make_shared<KindOverride<ZumraDetection>>(ZUMRA_CLASSIFICATION, unit_box(), "car", 0.5f);
    for (std::shared_ptr<ZumraObject> obj : std::vector<std::shared_ptr<ZumraObject>>{
             fake_detection, fake_unique_id, detection_as_classification})
        roi->add_object(obj);

    const auto detections = get_zumra_detections(roi);
    ASSERT_EQ(detections.size(), 1u);
    // The reported kind selects the entry and the failed cast leaves an empty pointer in its
    // place, so callers of the unfiltered queries can meet null elements.
    EXPECT_EQ(detections[0], nullptr);

    const auto ids = get_zumra_unique_id(roi);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0], nullptr);
    // The mode filters have to look inside the id, so they pass over the empty pointer instead of
    // returning it. The classification type filter below does the same.
    EXPECT_TRUE(get_zumra_track_id(roi).empty());
    EXPECT_TRUE(get_zumra_global_id(roi).empty());

    const auto classifications = get_zumra_classifications(roi);
    ASSERT_EQ(classifications.size(), 1u);
    EXPECT_EQ(classifications[0], nullptr);
    EXPECT_TRUE(get_zumra_classifications(roi, "age").empty());
    EXPECT_FALSE(has_classifications(roi, "age"));

    // This query goes by class, not by kind: the detection that claims to be a classification is
    // included, while the plain object that claims to be a detection is left out.
    EXPECT_EQ(addresses(get_zumra_roi_instances(roi)),
              (std::vector<ZumraObject *>{detection_as_classification.get()}));
}

TEST(ZumraCommonQueries, AModeOutsideTheEnumIsInNeitherFilter)
{
    auto roi = std::make_shared<ZumraROI>(unit_box());
    // Mode 7 equals neither TRACKING_ID nor GLOBAL_ID, so the id shows up only in the query
    // without a mode filter.
    roi->add_object(std::make_shared<ZumraUniqueID>(3, static_cast<zumra_unique_id_mode_t>(7)));
    EXPECT_EQ(get_zumra_unique_id(roi).size(), 1u);
    EXPECT_TRUE(get_zumra_track_id(roi).empty());
    EXPECT_TRUE(get_zumra_global_id(roi).empty());
}

TEST(ZumraCommonQueries, AnEmptyRegionGivesEmptyResults)
{
    auto roi = std::make_shared<ZumraROI>(unit_box());
    EXPECT_TRUE(get_zumra_detections(roi).empty());
    EXPECT_TRUE(get_zumra_roi_instances(roi).empty());
    EXPECT_TRUE(get_zumra_classifications(roi).empty());
    EXPECT_FALSE(has_classifications(roi, ""));
}

TEST(ZumraCommonQueries, AnEmptyRegionPointerIsRefused)
{
    const std::shared_ptr<ZumraROI> none;
    const std::pair<const char *, std::function<void()>> calls[] = {
        {"get_zumra_detections", [&] { get_zumra_detections(none); }},
        {"get_zumra_tiles", [&] { get_zumra_tiles(none); }},
        {"get_zumra_landmarks", [&] { get_zumra_landmarks(none); }},
        {"get_zumra_unique_id", [&] { get_zumra_unique_id(none); }},
        {"get_zumra_track_id", [&] { get_zumra_track_id(none); }},
        {"get_zumra_global_id", [&] { get_zumra_global_id(none); }},
        {"get_zumra_classifications", [&] { get_zumra_classifications(none); }},
        {"has_classifications", [&] { has_classifications(none, "age"); }},
        {"get_zumra_roi_instances", [&] { get_zumra_roi_instances(none); }},
    };
    // The message must start with the name of the function that was called, so a query built on
    // another one still has to report its own name.
    for (const auto &call : calls)
        expect_invalid_argument(call.second, std::string(call.first) + ": roi is an empty pointer");
}

} // namespace
