/*
 * Checks both encodings against hand-written bytes and checks the round trip. The tables hold
 * zeros, small values, counting bytes that expose the byte order, and all-ones extremes.
 */
#include "platform/window/CopyDataFrame.h"

#include <gtest/gtest.h>

namespace windows::window {
namespace {

// The counting case shows that dwData fills bytes 0 to 7 and cbData bytes 8 to 11, each least
// significant byte first.
TEST(CopyDataFrameTest, HeaderIsLittleEndianKindThenLength) {
    struct Case {
        CopyDataFrame::Header header;
        CopyDataFrame::HeaderBytes bytes;
    } cases[] = {
        {{0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{1, 5}, {1, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0}},
        {{0x0807060504030201ull, 0x0C0B0A09u}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {{~0ull, ~0u}, {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
    };
    // Each case goes both ways: encoding must produce the bytes exactly, and decoding them must
    // give back both fields.
    for (const Case& c : cases) {
        EXPECT_EQ(CopyDataFrame::encodeHeader(c.header), c.bytes);
        const auto decoded = CopyDataFrame::decodeHeader(c.bytes);
        EXPECT_EQ(decoded.dwData, c.header.dwData);
        EXPECT_EQ(decoded.cbData, c.header.cbData);
    }
}

// The -1 case shows that the answer is signed, so eight 0xFF bytes must decode to -1 rather than
// to a large unsigned value.
TEST(CopyDataFrameTest, ReplyIsASignedLittleEndianLResult) {
    struct Case {
        LRESULT result;
        CopyDataFrame::ReplyBytes bytes;
    } cases[] = {
        {2, {2, 0, 0, 0, 0, 0, 0, 0}},
        {1, {1, 0, 0, 0, 0, 0, 0, 0}},
        {0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {-1, {255, 255, 255, 255, 255, 255, 255, 255}},
        {0x0102030405060708ll, {8, 7, 6, 5, 4, 3, 2, 1}},
    };
    // The last case reverses the value's bytes on the wire, which pins down the order for the
    // reply as well.
    for (const Case& c : cases) {
        EXPECT_EQ(CopyDataFrame::encodeReply(c.result), c.bytes);
        EXPECT_EQ(CopyDataFrame::decodeReply(c.bytes), c.result);
    }
}

}  // namespace
}  // namespace windows::window
