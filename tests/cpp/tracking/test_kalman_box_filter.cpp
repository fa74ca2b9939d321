/*
 * Drives the box filter through predict and correct cycles and checks its estimate and its
 * distance measure. Each test starts a filter on one box, feeds it a synthetic motion or growth,
 * and then predicts without corrections to see what the filter has learned. Predict comes before
 * correct in each frame, and the same noise weights go into every call of a test.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kalman_box_filter.hpp"

namespace {

using zumra_tracking::KalmanBoxFilter;
using zumra_tracking::NoiseWeights;

const NoiseWeights weights{0.05, 0.05, 0.00625, 0.00625};

ZumraBBox moved(const ZumraBBox &box, float dx, float dy)
{
    return ZumraBBox(box.xmin() + dx, box.ymin() + dy, box.width(), box.height());
}

// The tolerance applies to each coordinate on its own, not to the box as a whole.
void expect_box_near(const ZumraBBox &actual, const ZumraBBox &expected, float tolerance)
{
    EXPECT_NEAR(actual.xmin(), expected.xmin(), tolerance);
    EXPECT_NEAR(actual.ymin(), expected.ymin(), tolerance);
    EXPECT_NEAR(actual.width(), expected.width(), tolerance);
    EXPECT_NEAR(actual.height(), expected.height(), tolerance);
}

TEST(KalmanBoxFilter, StartsOnItsBox)
{
    const ZumraBBox box(0.1f, 0.2f, 0.3f, 0.4f);
    KalmanBoxFilter filter(box, weights);
    expect_box_near(filter.box(), box, 1e-6f);
    EXPECT_NEAR(filter.squared_distance(box, weights), 0.0, 1e-9);
}

TEST(KalmanBoxFilter, LearnsAConstantVelocity)
{
    ZumraBBox box(0.1f, 0.5f, 0.1f, 0.1f);
    KalmanBoxFilter filter(box, weights);
    for (int frame = 0; frame < 30; ++frame) {
        box = moved(box, 0.01f, -0.005f);
        filter.predict(weights);
        filter.correct(box, weights);
    }
    filter.predict(weights);
    // The prediction is one frame ahead of the last correction, so it is compared with the box
    // moved one more step.
    expect_box_near(filter.box(), moved(box, 0.01f, -0.005f), 1e-3f);

    // Coasting without corrections keeps the motion going.
    for (int frame = 0; frame < 9; ++frame)
        filter.predict(weights);
    // Nine predictions after the one above make ten steps from the last seen box: 10 * 0.01 = 0.1
    // across and 10 * -0.005 = -0.05 down.
    expect_box_near(filter.box(), moved(box, 0.1f, -0.05f), 5e-3f);
}

TEST(KalmanBoxFilter, DistanceGrowsWithTheOffsetAndShrinksWithUncertainty)
{
    const ZumraBBox box(0.4f, 0.4f, 0.2f, 0.2f);
    KalmanBoxFilter filter(box, weights);
    filter.predict(weights);
    const double near = filter.squared_distance(moved(box, 0.01f, 0.0f), weights);
    const double far = filter.squared_distance(moved(box, 0.05f, 0.0f), weights);
    EXPECT_GT(near, 0.0);
    EXPECT_GT(far, near);
    for (int frame = 0; frame < 10; ++frame)
        filter.predict(weights);
    // Ten predictions without a correction widen the uncertainty, so the same 0.05 offset now
    // counts as a smaller distance than it did after one.
    EXPECT_LT(filter.squared_distance(moved(box, 0.05f, 0.0f), weights), far);
}

TEST(KalmanBoxFilter, StopResizingKeepsTheSize)
{
    ZumraBBox box(0.4f, 0.4f, 0.1f, 0.1f);
    KalmanBoxFilter filter(box, weights);
    for (int frame = 0; frame < 20; ++frame) {
        box = ZumraBBox(box.xmin(), box.ymin(), box.width() + 0.005f, box.height() + 0.005f);
        filter.predict(weights);
        filter.correct(box, weights);
    }
    filter.stop_resizing();
    // Read after stop_resizing, so the later comparison shows that the growth of 0.005 per frame
    // learned above no longer moves the width.
    const float width = filter.box().width();
    for (int frame = 0; frame < 10; ++frame)
        filter.predict(weights);
    EXPECT_NEAR(filter.box().width(), width, 1e-6f);
}

TEST(KalmanBoxFilter, StaysFiniteWithoutNoiseOrSize)
{
    const NoiseWeights none{0.0, 0.0, 0.0, 0.0};
    // Zero weights, and then a box of zero size as well, leave the filter with no noise to work
    // with; a division by a vanishing variance would show up as NaN or infinity.
    const ZumraBBox boxes[] = {ZumraBBox(0.5f, 0.5f, 0.1f, 0.1f), ZumraBBox(0.5f, 0.5f, 0.0f, 0.0f)};
    for (const auto &box : boxes) {
        KalmanBoxFilter filter(box, none);
        for (int frame = 0; frame < 5; ++frame) {
            filter.predict(none);
            filter.correct(box, none);
        }
        filter.predict(none);
        EXPECT_TRUE(std::isfinite(filter.squared_distance(box, none)));
        EXPECT_TRUE(std::isfinite(filter.box().xmin()));
        EXPECT_TRUE(std::isfinite(filter.box().width()));
    }
}

} // namespace
