/*
 * Checks that a tile is a region with tiling values attached: it starts with a unit scaling box,
 * no stream id and no entries, and returns index, layer, overlaps and mode exactly as given.
 * Nothing is clamped or rejected.
 */
#include "model_test_support.hpp"

namespace {

using namespace model_test;

TEST(ZumraTileROI, AnswersTileAndStartsAsAFreshRegion)
{
    ZumraTileROI tile(ZumraBBox(0.5f, 0.0f, 0.5f, 0.5f), 1, 0.1f, 0.2f, 2, SINGLE_SCALE);
    EXPECT_EQ(tile.get_type(), ZUMRA_TILE);
    EXPECT_EQ(tile.get_stream_id(), "");
    expect_box(tile.get_bbox(), {0.5f, 0.0f, 0.5f, 0.5f});
    expect_box(tile.get_scaling_bbox(), {0, 0, 1, 1});
    EXPECT_TRUE(tile.get_objects().empty());
    EXPECT_FALSE(tile.has_tensors());
}

TEST(ZumraTileROI, ReturnsTheValuesItWasBuiltWithUnchanged)
{
    const unsigned int max = std::numeric_limits<unsigned int>::max();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        unsigned int index, layer;
        float overlap_x, overlap_y;
        zumra_tiling_mode_t mode;
    };
    // Negative overlaps, overlaps above 1, NaN and the largest unsigned index all pass through, so
    // users of a tile cannot assume sensible ranges.
    const Case cases[] = {{0, 0, 0.0f, 0.0f, SINGLE_SCALE}, {max, max, -0.5f, 1.5f, MULTI_SCALE}, {7, 3, nan, -2.0f, MULTI_SCALE}};
    for (const auto &c : cases) {
        ZumraTileROI tile(unit_box(), c.index, c.overlap_x, c.overlap_y, c.layer, c.mode);
        EXPECT_EQ(tile.get_index(), c.index);
        EXPECT_EQ(tile.get_layer(), c.layer);
        // NaN compares unequal even to itself, so it needs its own check.
        if (std::isnan(c.overlap_x))
            EXPECT_TRUE(std::isnan(tile.get_overlap_x_axis()));
        else
            EXPECT_EQ(tile.get_overlap_x_axis(), c.overlap_x);
        EXPECT_EQ(tile.get_overlap_y_axis(), c.overlap_y);
        // The mode comes back as a plain number: 1 for MULTI_SCALE, 0 for SINGLE_SCALE.
        EXPECT_EQ(tile.get_mode(), c.mode == MULTI_SCALE ? 1u : 0u);
    }
}

} // namespace
