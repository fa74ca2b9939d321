/*
 * Checks the tensor as a view: it copies the metadata record but only points at the element bytes,
 * which the caller owns and must keep alive. Positions turn into a row-major index with channels
 * innermost, and reads are either 8-bit or 16-bit, raw or dequantized as (value - zero point) *
 * scale. Out-of-range positions and a tensor without elements throw instead of reading.
 */
#include "model_test_support.hpp"

#include <cstring>
#include <numeric>

namespace {

using namespace model_test;

TEST(ZumraTensorRecord, NameStopsAtTheFirstNulButEveryByteIsCopied)
{
    zumra_tensor_metadata_t record;
    // Fills the record with a changing byte pattern, 1, 8, 15 and so on, so that a field that is
    // skipped or shifted in the copy shows up in the comparisons below.
    for (size_t i = 0; i < sizeof(record); ++i)
        reinterpret_cast<unsigned char *>(&record)[i] = static_cast<unsigned char>(i * 7 + 1);
    // 13 bytes are five letters, the inner NUL and "garbage", without the literal's own final NUL.
    // The name must end at the inner one, while the bytes after it still have to be copied.
    std::memcpy(record.name, "conv1\0garbage", 13);

    ZumraTensor tensor(nullptr, record);
    EXPECT_EQ(tensor.name(), "conv1");
    EXPECT_EQ(std::memcmp(&tensor.metadata(), &record, sizeof(record)), 0);
    const auto nms = tensor.nms_shape();
    EXPECT_EQ(std::memcmp(&nms, &record.shape, sizeof(nms)), 0);
    const auto format = tensor.format();
    EXPECT_EQ(std::memcmp(&format, &record.format, sizeof(format)), 0);
    const auto quant = tensor.quant_info();
    EXPECT_EQ(std::memcmp(&quant, &record.quant_info, sizeof(quant)), 0);
}

TEST(ZumraTensorRecord, NameWithoutNulIsCutAtTheFieldsEnd)
{
    zumra_tensor_metadata_t record{};
    // Fills the whole 128-byte field, leaving no terminator inside it, so the length limit alone
    // must stop the name.
    std::memset(record.name, 'n', sizeof(record.name));
    record.format.type = 0x41414141; // would be read as name bytes if the name ran on
    EXPECT_EQ(ZumraTensor(nullptr, record).name(), std::string(128, 'n'));
}

TEST(ZumraTensor, ReportsItsShapeAndA32BitElementCount)
{
    ZumraTensor tensor(nullptr, tensor_record("out", 2, 3, 4));
    EXPECT_EQ(tensor.height(), 2u);
    EXPECT_EQ(tensor.width(), 3u);
    EXPECT_EQ(tensor.features(), 4u);
    EXPECT_EQ(tensor.size(), 24u);
    EXPECT_EQ(tensor.shape(), (std::vector<size_t>{2, 3, 4}));

    // 65536 * 65536 wraps to 0 in the 32-bit count, so a size of 0 does not prove that the shape
    // is empty.
    ZumraTensor huge(nullptr, tensor_record("huge", 65536, 65536, 1));
    EXPECT_EQ(huge.size(), 0u);
    EXPECT_EQ(huge.shape(), (std::vector<size_t>{65536, 65536, 1}));
}

TEST(ZumraTensor, IndexesRowMajorWithChannelsInnermost)
{
    std::vector<uint8_t> bytes(48);
    std::iota(bytes.begin(), bytes.end(), 0);
    // 2 * 3 * 4 = 24 elements, and 48 bytes hold them even at 16 bits each.
    ZumraTensor tensor(bytes.data(), tensor_record("out", 2, 3, 4));

    struct Case {
        unsigned int row, col, channel, index;
    };
    const Case cases[] = {{0, 0, 0, 0}, {0, 0, 3, 3}, {0, 1, 0, 4}, {1, 0, 0, 12}, {1, 2, 3, 23}};
    for (const auto &c : cases) {
        // Bytes count up from 0, so an 8-bit read returns its own index: (1, 2, 3) gives (1 * 3 +
        // 2) * 4 + 3 = 23.
        EXPECT_EQ(tensor.get(c.row, c.col, c.channel), c.index);
        uint16_t expected;
        // A 16-bit element starts at twice its index; copying the two bytes avoids an unaligned or
        // wrongly typed read.
        std::memcpy(&expected, &bytes[2 * c.index], 2);
        EXPECT_EQ(tensor.get_uint16(c.row, c.col, c.channel), expected) << "index " << c.index;
    }
    // the last 16-bit element is bytes 46 and 47
    EXPECT_EQ(tensor.get_uint16(1, 2, 3), 46 | (47 << 8));
    EXPECT_EQ(tensor.data(), bytes.data());
}

TEST(ZumraTensor, PositionsOutsideTheShapeOrWithoutElementsThrow)
{
    std::vector<uint8_t> bytes(48, 7);
    ZumraTensor tensor(bytes.data(), tensor_record("out", 2, 3, 4));
    const unsigned int big = std::numeric_limits<unsigned int>::max();
    struct Case {
        unsigned int row, col, channel;
    };
    // (0, 0, 12) and (0, 4, 0) would land inside the block with an unchecked index.
    const Case outside[] = {{2, 0, 0}, {0, 3, 0}, {0, 0, 4}, {0, 0, 12}, {0, 4, 0}, {big, big, big}, {big, 0, 0}};
    for (const auto &c : outside) {
        // Each coordinate has to be held against its own dimension, in the raw and the
        // dequantizing readers alike; testing only the final index would let some of these
        // through.
        EXPECT_THROW(tensor.get(c.row, c.col, c.channel), std::out_of_range);
        EXPECT_THROW(tensor.get_uint16(c.row, c.col, c.channel), std::out_of_range);
        EXPECT_THROW(tensor.get_full_percision(c.row, c.col, c.channel, false), std::out_of_range);
        EXPECT_THROW(tensor.get_full_percision(c.row, c.col, c.channel, true), std::out_of_range);
    }

    // The position (0, 0, 0) is inside the shape, so here only the missing element pointer can
    // cause the throw.
    ZumraTensor without_elements(nullptr, tensor_record("empty", 2, 3, 4));
    EXPECT_THROW(without_elements.get(0, 0, 0), std::out_of_range);
    EXPECT_THROW(without_elements.get_uint16(0, 0, 0), std::out_of_range);
    EXPECT_THROW(without_elements.get_full_percision(0, 0, 0, false), std::out_of_range);
}

TEST(ZumraTensor, DequantizesBySubtractingZeroPointAndScaling)
{
    std::vector<uint8_t> bytes = {130, 0, 0, 0};
    ZumraTensor tensor(bytes.data(), tensor_record("q", 1, 2, 1, 128.0f, 0.5f));
    // (130 - 128) * 0.5 = 1. The next value gives (0 - 128) * 0.5 = -64, so the subtraction must
    // not wrap as unsigned.
    EXPECT_EQ(tensor.fix_scale(uint8_t(130)), 1.0f);
    EXPECT_EQ(tensor.fix_scale(uint8_t(0)), -64.0f);
    EXPECT_EQ(tensor.fix_scale(uint16_t(1128)), 500.0f);
    EXPECT_EQ(tensor.get_full_percision(0, 0, 0, false), 1.0f);
    EXPECT_EQ(tensor.get_full_percision(0, 1, 0, false), -64.0f);
    // 16-bit read of bytes 0 and 1: 130
    EXPECT_EQ(tensor.get_full_percision(0, 0, 0, true), 1.0f);
}

TEST(ZumraTensor, CopiesShareTheElementsAndDestructionLeavesThemAlone)
{
    std::vector<uint8_t> bytes = {1, 2, 3, 4};
    {
        // The inner scope destroys both the tensor and its copy before the bytes are checked.
        // Freeing the elements in either destructor would hit memory that the vector owns.
        auto tensor = std::make_shared<ZumraTensor>(bytes.data(), tensor_record("t", 1, 1, 4));
        ZumraTensor copy(*tensor);
        EXPECT_EQ(copy.data(), bytes.data());
        EXPECT_EQ(copy.name(), "t");
    }
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3, 4}));
}

} // namespace
