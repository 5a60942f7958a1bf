/*
 * Tests DatabaseReader's decoding, its failure text for each operation on short data, its 64-bit
 * bounds check on huge lengths and its cursor on empty strings. A DatabaseWriter round trip is
 * then read back field by field. bytesOf builds byte vectors from int literals. failureText turns
 * a throwing read into its message, so each case compares one string.
 */
#include "support/database/DatabaseReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/database/DatabaseWriter.h"
#include "support/exceptions/Exceptions.h"

namespace util::database {
namespace {

using io::filesystem::Bytes;

// Values above 127, such as 0xFF, pass through the char conversion and are kept as the same byte.
Bytes bytesOf(std::initializer_list<int> values) {
    Bytes bytes;
    for (int v : values) {
        bytes.push_back(static_cast<char>(v));
    }
    return bytes;
}

// Returns "no exception" when nothing throws, so a read that should have failed shows up as a text
// mismatch rather than a crash.
template <typename Read>
std::string failureText(Read read) {
    try {
        read();
    } catch (const exceptions::DatabaseReaderException& e) {
        return e.what();
    }
    return "no exception";
}

TEST(DatabaseReader, ReadsLittleEndianIntegersAndBytes) {
    // Traced: 78 56 34 12 gives 0x12345678, FF FF FF FF gives -1, FE 00 00 80 gives 0x800000FE,
    // and AB is the last of the 13 bytes, so the reader then sits at the end.
    DatabaseReader reader(
        bytesOf({0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0x00, 0x00, 0x80, 0xAB}));
    std::int32_t signedValue = 0;
    reader.getNextPrimitive(signedValue);
    EXPECT_EQ(signedValue, 0x12345678);
    reader.getNextPrimitive(signedValue);
    EXPECT_EQ(signedValue, -1);
    std::uint32_t unsignedValue = 0;
    reader.getNextPrimitive(unsignedValue);
    EXPECT_EQ(unsignedValue, 0x800000FEu);
    std::uint8_t byte = 0;
    reader.getNextPrimitive(byte);
    EXPECT_EQ(byte, 0xAB);
    EXPECT_TRUE(reader.isAtEnd());
}

TEST(DatabaseReader, ShortDataIsCorruptWithTheOperationsText) {
    struct Case {
        const char* name;
        Bytes bytes;
        int operation;  // 0 int32, 1 byte, 2 string, 3 char stream of length 5
        const char* text;
    };
    // "string length cut" expects the primitive text because its 2 bytes fail inside the length
    // read, before the string's own check. 00 00 00 80 is the length 2147483648, and 0xFFFFFFFF is
    // 4294967295; both are far past what remains.
    const Case cases[] = {
        {"three bytes for an int32", bytesOf({1, 2, 3}), 0, DatabaseReader::kPrimitiveText},
        {"no byte left", Bytes{}, 1, DatabaseReader::kPrimitiveText},
        {"string length cut", bytesOf({1, 0}), 2, DatabaseReader::kPrimitiveText},
        {"string body cut", bytesOf({3, 0, 0, 0, 'a', 'b'}), 2, DatabaseReader::kStringText},
        {"string length -1", bytesOf({0xFF, 0xFF, 0xFF, 0xFF, 'a'}), 2, DatabaseReader::kStringText},
        {"string length 2^31", bytesOf({0, 0, 0, 0x80}), 2, DatabaseReader::kStringText},
        {"char stream cut", bytesOf({1, 2, 3, 4}), 3, DatabaseReader::kCharStreamText},
    };
    for (const Case& c : cases) {
        // A fresh reader for each case, so every case starts at position 0.
        DatabaseReader reader(c.bytes);
        const std::string text = failureText([&] {
            std::int32_t i = 0;
            std::uint8_t b = 0;
            Bytes out;
            switch (c.operation) {
                case 0:
                    reader.getNextPrimitive(i);
                    break;
                case 1:
                    reader.getNextPrimitive(b);
                    break;
                case 2:
                    reader.getNextString();
                    break;
                default:
                    reader.getNextCharStream(out, 5);
                    break;
            }
        });
        EXPECT_EQ(text, c.text) << c.name;
    }
}

// 0 + 0xFFFFFFFF is compared in 64 bits against a size of 2 and fails. The cursor stays at 0, so
// the following 2-byte read still gets both bytes.
TEST(DatabaseReader, HugeCharStreamLengthDoesNotWrap) {
    DatabaseReader reader(bytesOf({1, 2}));
    Bytes out;
    EXPECT_EQ(failureText([&] { reader.getNextCharStream(out, 0xFFFFFFFFu); }),
              DatabaseReader::kCharStreamText);
    EXPECT_TRUE(out.empty());
    reader.getNextCharStream(out, 2);
    EXPECT_EQ(out, bytesOf({1, 2}));
    EXPECT_TRUE(reader.isAtEnd());
}

// A zero length consumes only its 4 bytes and leaves the trailing 7 unread.
TEST(DatabaseReader, EmptyStringAdvancesByFourBytes) {
    DatabaseReader reader(bytesOf({0, 0, 0, 0, 7}));
    EXPECT_EQ(reader.getNextString(), "");
    EXPECT_EQ(reader.remaining(), 1u);
}

TEST(DatabaseReader, AtEndOnNoBytes) {
    EXPECT_TRUE(DatabaseReader(Bytes{}).isAtEnd());
}

TEST(DatabaseWriter, RoundTripKeepsEveryByte) {
    // The explicit length 6 keeps the embedded NUL, and the 0xFF and 0x80 bytes check that nothing
    // is converted.
    const std::string text("a\0b\xFF\x80z", 6);
    Bytes stream = bytesOf({0x00, 0xFF, 0x7F});
    Bytes out;
    DatabaseWriter writer(out);
    writer.putPrimitive(std::int32_t{-2});
    writer.putString(text);
    writer.putCharStream(stream);
    writer.putPrimitive(std::uint8_t{0x9C});
    writer.putPrimitive(std::uint32_t{0xA1B2C3D4u});

    // int32 4, string length 4 plus 6 bytes, char stream length 4 plus 3 bytes, one byte 1, uint32
    // 4: 26 bytes in all.
    EXPECT_EQ(out.size(), 4u + 4 + 6 + 4 + 3 + 1 + 4);
    // -2 is written as FE FF FF FF, then the string length 6 as 06 00 00 00.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), bytesOf({0xFE, 0xFF, 0xFF, 0xFF, 6, 0, 0, 0}));

    DatabaseReader reader(out);
    std::int32_t i = 0;
    reader.getNextPrimitive(i);
    EXPECT_EQ(i, -2);
    EXPECT_EQ(reader.getNextString(), text);
    // The char stream's length is read separately because getNextCharStream takes its length from
    // the caller.
    std::int32_t length = 0;
    reader.getNextPrimitive(length);
    Bytes read;
    reader.getNextCharStream(read, static_cast<std::uint32_t>(length));
    EXPECT_EQ(read, stream);
    std::uint8_t b = 0;
    reader.getNextPrimitive(b);
    EXPECT_EQ(b, 0x9C);
    std::uint32_t u = 0;
    reader.getNextPrimitive(u);
    EXPECT_EQ(u, 0xA1B2C3D4u);
    EXPECT_TRUE(reader.isAtEnd());
}

TEST(DatabaseWriter, AppendsToWhatIsThere) {
    // The existing byte 9 stays first, and the record is appended after it.
    Bytes out = bytesOf({9});
    DatabaseWriter(out).putString("ab");
    EXPECT_EQ(out, bytesOf({9, 2, 0, 0, 0, 'a', 'b'}));
}

}  // namespace
}  // namespace util::database
