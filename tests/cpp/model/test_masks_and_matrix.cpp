/*
 * Checks that masks and matrices give back the dimensions, elements and order they were built
 * with, even where the element count does not fit the stated dimensions. Elements lie in one flat
 * row-major vector, so the tests work out positions from the object's own width and feature count.
 * The getter exposes the object's own storage, while a copied depth mask has separate elements but
 * shares the source's mutex.
 */
#include "model_test_support.hpp"

namespace {

using namespace model_test;

TEST(ZumraMasks, KeepTheirSizeTransparencyAndElementsInRowOrder)
{
    ZumraDepthMask depth({0, 1, 2, 3, 4, 5}, 3, 2, 0.5f);
    EXPECT_EQ(depth.get_width(), 3);
    EXPECT_EQ(depth.get_height(), 2);
    EXPECT_EQ(depth.get_transparency(), 0.5f);
    EXPECT_EQ(depth.get_type(), ZUMRA_DEPTH_MASK);
    const int row = 1, column = 2;
    // Row 1, column 2 of a mask 3 wide is element 1 * 3 + 2 = 5, and the data counts up from 0, so
    // the value equals its position.
    EXPECT_EQ(depth.get_data()[row * depth.get_width() + column], 5.0f);

    ZumraClassMask classes({0, 255, 7, 1}, 2, 2, 0.25f);
    EXPECT_EQ(classes.get_data(), (std::vector<uint8_t>{0, 255, 7, 1}));
    EXPECT_EQ(classes.get_type(), ZUMRA_CLASS_MASK);

    ZumraConfClassMask confidences({0.5f, 0.25f}, 2, 1, 1.0f, -1);
    EXPECT_EQ(confidences.get_data(), (std::vector<float>{0.5f, 0.25f}));
    EXPECT_EQ(confidences.get_type(), ZUMRA_CONF_CLASS_MASK);
    EXPECT_EQ(confidences.get_width(), 2);
}

TEST(ZumraMasks, AcceptEmptyShortAndNegativelySizedData)
{
    ZumraDepthMask empty({}, 0, 0, 0.0f);
    EXPECT_TRUE(empty.get_data().empty());
    // One element for a 4 x 4 mask is accepted, so width * height says nothing certain about how
    // many elements can be read.
    ZumraDepthMask short_data({1.0f}, 4, 4, 0.0f);
    EXPECT_EQ(short_data.get_data().size(), 1u);
    ZumraClassMask negative({1, 2}, -1, -5, 0.0f);
    EXPECT_EQ(negative.get_width(), -1);
    EXPECT_EQ(negative.get_height(), -5);
}

TEST(ZumraMasks, GetDataIsTheObjectsOwnStorage)
{
    ZumraDepthMask depth({1, 2}, 2, 1, 0.0f);
    const float *first = depth.get_data().data();
    EXPECT_EQ(depth.get_data().data(), first);
    const_cast<float *>(first)[1] = 9.0f; // as a writable buffer view does
    EXPECT_EQ(depth.get_data()[1], 9.0f);
}

TEST(ZumraDepthMask, CopySharesTheMutexAndCopiesTheData)
{
    ZumraDepthMask source({1, 2}, 2, 1, 0.5f);
    ZumraDepthMask copy(source);
    EXPECT_EQ(copy.mutex, source.mutex);
    EXPECT_EQ(copy.get_data(), source.get_data());
    EXPECT_NE(copy.get_data().data(), source.get_data().data());
    EXPECT_EQ(copy.get_transparency(), 0.5f);
}

TEST(ZumraMatrix, ReportsItsDimensionsAndA32BitSize)
{
    std::vector<float> data(24);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<float>(i);
    ZumraMatrix matrix(data, 2, 3, 4);
    EXPECT_EQ(matrix.height(), 2u);
    EXPECT_EQ(matrix.width(), 3u);
    EXPECT_EQ(matrix.features(), 4u);
    EXPECT_EQ(matrix.size(), 24u);
    EXPECT_EQ(matrix.shape(), (std::vector<size_t>{2, 3, 4}));
    EXPECT_EQ(matrix.get_type(), ZUMRA_MATRIX);
    const uint32_t r = 1, c = 2, f = 3;
    // (1 * 3 + 2) * 4 + 3 = 23, the last element: features vary fastest, then columns, then rows.
    EXPECT_EQ(matrix.get_data()[(r * matrix.width() + c) * matrix.features() + f], 23.0f);

    // 65536 * 65536 is 2^32, which wraps to 0 in the 32-bit size, while the shape keeps the true
    // dimensions.
    ZumraMatrix huge({}, 65536, 65536, 1);
    EXPECT_EQ(huge.size(), 0u);
    EXPECT_EQ(huge.shape(), (std::vector<size_t>{65536, 65536, 1}));
}

} // namespace
