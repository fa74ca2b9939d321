/*
 * Pins down the basic value types and the base object that the other model tests build on.
 * Confidence values pass through assure_normal, which either hands the number back or throws, and
 * ZumraPoint applies the same limit while leaving its coordinates alone. Boxes take their numbers
 * as given and work out the far edges on request. The object tests show that the mutex belongs to
 * a construction and is passed on by copying, which a Leaf is enough to prove.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include <zumra_object.hpp>

namespace {

struct Leaf : ZumraObject {
    zumra_object_t get_type() override { return ZUMRA_USER_META; }
};

TEST(AssureNormal, AcceptsTheClosedUnitRangeAndNaN)
{
    EXPECT_EQ(assure_normal(0.0f), 0.0f);
    EXPECT_EQ(assure_normal(1.0f), 1.0f);
    const float negative_zero = assure_normal(-0.0f);
    EXPECT_EQ(negative_zero, 0.0f);
    // Negative zero compares equal to zero, so only the sign bit can show that the value came back
    // unchanged.
    EXPECT_TRUE(std::signbit(negative_zero));
    EXPECT_TRUE(std::isnan(assure_normal(std::numeric_limits<float>::quiet_NaN())));
}

TEST(AssureNormal, RejectsEverythingOutsideWithTheSameMessage)
{
    const float inf = std::numeric_limits<float>::infinity();
    // The first two values are the closest floats outside the range, one step above 1 and the
    // smallest step below 0, so a check with a tolerance would fail here.
    for (float bad : {std::nextafter(1.0f, 2.0f), -std::numeric_limits<float>::denorm_min(), inf, -inf}) {
        try {
            assure_normal(bad);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const std::invalid_argument &e) {
            EXPECT_STREQ(e.what(), "Number should be between 0.0 to 1.0.");
        }
    }
}

TEST(ZumraPoint, KeepsCoordinatesUncheckedAndChecksConfidence)
{
    ZumraPoint p(2.0f, -3.0f, 0.5f);
    EXPECT_EQ(p.x(), 2.0f);
    EXPECT_EQ(p.y(), -3.0f);
    EXPECT_EQ(p.confidence(), 0.5f);
    EXPECT_THROW(ZumraPoint(0.0f, 0.0f, 1.5f), std::invalid_argument);
}

TEST(ZumraBBox, StoresAnyValuesAndDerivesTheFarEdges)
{
    ZumraBBox box(0.5f, 0.5f, -0.25f, 0.1f);
    EXPECT_EQ(box.xmin(), 0.5f);
    EXPECT_EQ(box.ymin(), 0.5f);
    EXPECT_EQ(box.width(), -0.25f);
    EXPECT_EQ(box.height(), 0.1f);
    // A negative width puts the far edge left of xmin: 0.5 + -0.25 = 0.25.
    EXPECT_EQ(box.xmax(), 0.25f);
    EXPECT_EQ(box.ymax(), 0.5f + 0.1f);
    ZumraBBox nan_box(std::nanf(""), 0, 0, 0);
    EXPECT_TRUE(std::isnan(nan_box.xmax()));
}

TEST(ZumraObject, ConstructedObjectsHaveTheirOwnMutexAndCopiesShareIt)
{
    Leaf first;
    Leaf second;
    ASSERT_TRUE(first.mutex);
    EXPECT_NE(first.mutex, second.mutex);

    Leaf copy(first);
    EXPECT_EQ(copy.mutex, first.mutex);
    std::lock_guard<std::mutex> hold(*first.mutex);
    bool copy_could_lock = true;
    // The holder of a std::mutex must not call try_lock on it, so a second thread asks.
    std::thread([&] { copy_could_lock = copy.mutex->try_lock(); }).join();
    EXPECT_FALSE(copy_could_lock);
    bool other_could_lock = false;
    std::thread([&] {
        other_could_lock = second.mutex->try_lock();
        if (other_could_lock)
            second.mutex->unlock();
    }).join();
    EXPECT_TRUE(other_could_lock);
}

TEST(ZumraObjectMap, NamesTheElevenKinds)
{
    EXPECT_EQ(zumra_object_map.size(), 11u);
    EXPECT_EQ(zumra_object_map.at("zumra_detection"), ZUMRA_DETECTION);
    EXPECT_EQ(zumra_object_map.at("zumra_user_meta"), ZUMRA_USER_META);
}

} // namespace
