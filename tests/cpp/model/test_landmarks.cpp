/*
 * Covers ZumraLandmarks, which keeps a list of points together with a type, a threshold and pairs
 * of integers. Points can be appended or replaced as a whole, and reading them gives a separate
 * list that later edits do not reach. Copies are independent in the same way and have their own
 * mutex. expect_points does the comparing of point lists.
 */
#include "model_test_support.hpp"

namespace {

using namespace model_test;

using Points = std::vector<ZumraPoint>;
using Pairs = std::vector<std::pair<int, int>>;

struct PointValues {
    float x, y, confidence;
};

void expect_points(const Points &points, const std::vector<PointValues> &expected)
{
    // Stops the helper when the lengths differ, since the loop would otherwise index past the
    // shorter list.
    ASSERT_EQ(points.size(), expected.size());
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i].x(), expected[i].x) << "point " << i;
        EXPECT_EQ(points[i].y(), expected[i].y) << "point " << i;
        EXPECT_EQ(points[i].confidence(), expected[i].confidence) << "point " << i;
    }
}

TEST(ZumraLandmarks, ShortFormsStartWithoutPointsOrPairs)
{
    ZumraLandmarks two("face", 0.5f);
    EXPECT_EQ(two.get_landmarks_type(), "face");
    EXPECT_EQ(two.get_threshold(), 0.5f);
    EXPECT_TRUE(two.get_points().empty());
    EXPECT_TRUE(two.get_pairs().empty());
    EXPECT_EQ(two.get_type(), ZUMRA_LANDMARKS);

    ZumraLandmarks three("pose", Points{ZumraPoint(1, 2, 0.5f)}, 0.25f);
    expect_points(three.get_points(), {{1, 2, 0.5f}});
    EXPECT_TRUE(three.get_pairs().empty());
}

TEST(ZumraLandmarks, StoresAnyThresholdAndPairsUnchecked)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The threshold is not held to the 0 to 1 range that applies to confidences, so 1.5, -1 and
    // NaN are all kept.
    for (float threshold : {1.5f, -1.0f, nan}) {
        ZumraLandmarks landmarks("", Points{}, threshold, Pairs{{7, -2}, {0, 0}});
        if (std::isnan(threshold))
            EXPECT_TRUE(std::isnan(landmarks.get_threshold()));
        else
            EXPECT_EQ(landmarks.get_threshold(), threshold);
        // The pairs are kept although the list of points is empty and one number is negative. The
        // extra parentheses stop the macro from splitting the braced list at its commas.
        EXPECT_EQ(landmarks.get_pairs(), (Pairs{{7, -2}, {0, 0}}));
        EXPECT_EQ(landmarks.get_landmarks_type(), "");
    }
}

TEST(ZumraLandmarks, PointsAreAppendedInOrderAndReplacedWhole)
{
    ZumraLandmarks landmarks("face", 0.5f);
    landmarks.add_point(ZumraPoint(1, 1, 0.1f));
    expect_points(landmarks.get_points(), {{1, 1, 0.1f}});
    landmarks.add_point(ZumraPoint(2, 2, 0.2f));
    landmarks.add_point(ZumraPoint(3, 3, 0.3f));
    expect_points(landmarks.get_points(), {{1, 1, 0.1f}, {2, 2, 0.2f}, {3, 3, 0.3f}});

    // Replaces the three points with one; nothing is merged or appended.
    landmarks.set_points(Points{ZumraPoint(9, 8, 1.0f)});
    expect_points(landmarks.get_points(), {{9, 8, 1.0f}});
    landmarks.set_points({});
    EXPECT_TRUE(landmarks.get_points().empty());
    EXPECT_EQ(landmarks.get_landmarks_type(), "face");
    EXPECT_EQ(landmarks.get_threshold(), 0.5f);
    // Adding, setting and reading have all run by now, so none of them may have kept the lock.
    EXPECT_FALSE(is_locked(*landmarks.mutex));
}

TEST(ZumraLandmarks, ReturnedPointsAreASnapshot)
{
    ZumraLandmarks landmarks("face", Points{ZumraPoint(1, 1, 0.5f)}, 0.5f);
    auto snapshot = landmarks.get_points();
    landmarks.add_point(ZumraPoint(2, 2, 0.5f));
    expect_points(snapshot, {{1, 1, 0.5f}});
    // Independence is checked both ways: adding to the object did not lengthen the snapshot, and
    // clearing the snapshot must not empty the object.
    snapshot.clear();
    EXPECT_EQ(landmarks.get_points().size(), 2u);
}

TEST(ZumraLandmarks, CopyHasItsOwnMutexAndItsOwnPoints)
{
    ZumraLandmarks source("face", Points{ZumraPoint(1, 1, 0.5f)}, 0.5f, Pairs{{0, 1}});
    ZumraLandmarks copy(source);
    EXPECT_NE(copy.mutex, source.mutex);
    EXPECT_EQ(copy.get_landmarks_type(), "face");
    EXPECT_EQ(copy.get_pairs(), (Pairs{{0, 1}}));
    {
        // The inner block ends this hold before add_point is called on the source, because a
        // std::mutex cannot be locked twice by one thread.
        std::lock_guard<std::mutex> hold(*source.mutex);
        EXPECT_FALSE(is_locked(*copy.mutex));
    }
    source.add_point(ZumraPoint(2, 2, 0.5f));
    // The copy still has one point after its source grew to two, so the points were duplicated,
    // not shared.
    expect_points(copy.get_points(), {{1, 1, 0.5f}});
}

} // namespace
