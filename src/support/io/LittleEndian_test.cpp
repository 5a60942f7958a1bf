/*
 * Pins the byte order of storeLittleEndian, loadLittleEndian and appendLittleEndian across widths,
 * signs and both byte types.
 */
#include "support/io/LittleEndian.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace io {
namespace {

// Stores into a fresh vector of exactly sizeof(T) bytes, so a width error shows up as a wrong
// length or a wrong byte.
template <typename T>
std::vector<unsigned char> stored(T value) {
    std::vector<unsigned char> bytes(sizeof(T));
    storeLittleEndian(bytes.data(), value);
    return bytes;
}

TEST(LittleEndianTest, LeastSignificantByteFirstForEveryWidthAndSign) {
    using Bytes = std::vector<unsigned char>;
    EXPECT_EQ(stored<std::uint8_t>(0xAB), (Bytes{0xAB}));
    EXPECT_EQ(stored<std::uint32_t>(0x12345678u), (Bytes{0x78, 0x56, 0x34, 0x12}));
    // -2 in 32 bits is 0xFFFFFFFE, so the low byte 0xFE comes first and three 0xFF follow.
    EXPECT_EQ(stored<std::int32_t>(-2), (Bytes{0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(stored<std::uint64_t>(0x0807060504030201ull), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(stored<std::int64_t>(-1), Bytes(8, 0xFF));

    // The same bytes are read at two widths: four bytes give only bit 31 set, eight give bits 31
    // and 63; signed types turn the top bit into the sign.
    const unsigned char high[] = {0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x80};
    EXPECT_EQ(loadLittleEndian<std::uint32_t>(high), 0x80000000u);
    EXPECT_EQ(loadLittleEndian<std::int32_t>(high), INT32_MIN);
    EXPECT_EQ(loadLittleEndian<std::uint64_t>(high), 0x8000000080000000ull);
    EXPECT_EQ(loadLittleEndian<std::int64_t>(high), static_cast<std::int64_t>(0x8000000080000000ull));
}

// With plain char, which may be signed, bytes from 0x80 up must not spread their sign into the
// higher bits when they are loaded.
TEST(LittleEndianTest, PlainCharBuffersRoundTripBytesAbove127) {
    const std::uint32_t values[] = {0, 1, 0x7F, 0x80, 0xFF, 0x80FF7F01u, 0xFFFFFFFFu};
    for (const std::uint32_t value : values) {
        char bytes[4];
        storeLittleEndian(bytes, value);
        EXPECT_EQ(loadLittleEndian<std::uint32_t>(bytes), value) << value;
    }
}

TEST(LittleEndianTest, AppendsToStringsAndByteVectors) {
    std::string text = "x";
    // 0x00636261 appends 0x61, 0x62, 0x63, 0x00, which read as "abc" and a zero byte after the
    // "x".
    appendLittleEndian(text, std::uint32_t{0x00636261});
    EXPECT_EQ(text, std::string("xabc\0", 5));

    std::vector<char> bytes;
    appendLittleEndian(bytes, std::uint64_t{0});
    appendLittleEndian(bytes, std::int32_t{-1});
    EXPECT_EQ(bytes.size(), 12u);
    EXPECT_EQ(loadLittleEndian<std::int32_t>(bytes.data() + 8), -1);
}

}  // namespace
}  // namespace io
