/*
 * Tests StringStream growth by its capacity rule, long texts built from many pieces, number and
 * pointer output, appending its own text, setPosition and clear, and copy and move behaviour. A
 * fixture with a recording assertion handler makes any failed invariant check fail the test in
 * TearDown.
 */
#include "support/util/StringStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "support/RecordingAssertionHandler.h"
#include "support/debug/AssertionHandler.h"

namespace {

// Every test runs with a handler that records assertions: the stream's invariant checks must stay
// silent through growth, copies and moves.
class StringStreamTest : public ::testing::Test {
  protected:
    // The message, and so front(), is evaluated only when the expectation fails, which is when
    // reports is not empty.
    void TearDown() override { EXPECT_TRUE(handler.reports.empty()) << handler.reports.front(); }

    testsupport::RecordingAssertionHandler handler;
    // Declared after handler, so it is built after handler and destroyed before it.
    debug::AssertionHandlerInitializer installer{handler};
};

TEST_F(StringStreamTest, StaysInlineWhileTheTextFitsThenGrowsByTheRule) {
    util::StringStream<256> stream;
    // capacity() leaves out the NUL, so it equals INLINE_SIZE.
    EXPECT_EQ(stream.capacity(), 256u);
    // Exactly 256 characters fill the inline buffer without a move.
    stream << std::string(256, 'a');
    EXPECT_FALSE(stream.onHeap());
    EXPECT_EQ(stream.room(), 0u);

    stream << "bc";  // 2 * 256 + 2 * 2 + 2
    EXPECT_TRUE(stream.onHeap());
    EXPECT_EQ(stream.capacity(), 518u);
    stream << std::string(300, 'd');  // 2 * 518 + 2 * 300 + 2
    EXPECT_EQ(stream.capacity(), 1638u);
    // Both moves kept every character in order.
    EXPECT_EQ(stream.string(), std::string(256, 'a') + "bc" + std::string(300, 'd'));
    EXPECT_EQ(stream.str()[stream.size()], '\0');
}

TEST_F(StringStreamTest, KeepsEveryCharacterAcrossManyMoves) {
    util::StringStream<4096> stream;
    std::string expected;
    for (int i = 0; i < 20000; ++i) {
        // Every seventh piece adds up to 499 'x', so the text crosses capacities many times at
        // irregular sizes.
        const std::string piece = std::to_string(i) + (i % 7 == 0 ? std::string(i % 500, 'x') : ",");
        stream << piece;
        expected += piece;
    }
    EXPECT_EQ(stream.view(), expected);
    // str() must be terminated right after the text.
    EXPECT_EQ(std::string(stream.str()), expected);
}

TEST_F(StringStreamTest, PrintsNumbersPointersAndOtherBuilders) {
    util::StringStream<256> stream;
    // The int32 minimum is written as an expression because 2147483648 does not fit an int
    // literal.
    stream << std::int32_t{-2147483647 - 1} << ' ' << std::uint32_t{4294967295u} << ' '
           << std::numeric_limits<std::int64_t>::min() << ' ' << std::numeric_limits<std::uint64_t>::max()
           << ' ' << 7LL << ' ' << 8ULL;
    EXPECT_EQ(stream.string(), "-2147483648 4294967295 -9223372036854775808 18446744073709551615 7 8");

    int object = 0;
    char expectedPointer[32];
    // The expected text comes from the same %p format, whose output the platform defines.
    std::snprintf(expectedPointer, sizeof expectedPointer, "%p", static_cast<const void*>(&object));
    util::StringStream<256> pointer;
    pointer << static_cast<const void*>(&object);
    EXPECT_EQ(pointer.string(), expectedPointer);

    util::FixedStream<16> fixed;
    fixed << "fixed";
    util::StringStream<2048> other;
    // A StringStream and a FixedStream of other sizes are appended through view().
    other << "[" << stream << "|" << fixed << "]";
    EXPECT_EQ(other.string(), "[" + stream.string() + "|fixed]");
}

TEST_F(StringStreamTest, AppendsItsOwnTextAlsoWhenThatMovesIt) {
    util::StringStream<256> stream;
    stream << std::string(200, 'a');
    // 200 + 200 exceeds 256, and the source is the inline buffer being left; the capacity becomes
    // 2 * 256 + 2 * 200 + 2 = 914.
    stream << stream;  // inline to heap
    EXPECT_EQ(stream.string(), std::string(400, 'a'));
    stream << "b";
    // The view adds 401 characters to make 802, which fits in 914. Appending the stream's own 802
    // characters then needs 1604, so a new heap buffer is taken while the old one is still being
    // read.
    stream << stream.view() << stream;  // fits, then heap to a larger heap
    const std::string twice = std::string(400, 'a') + "b" + std::string(400, 'a') + "b";
    EXPECT_EQ(stream.string(), twice + twice);
}

TEST_F(StringStreamTest, SetPositionCutsAndClearKeepsTheBuffer) {
    util::StringStream<256> stream;
    stream << std::string(1000, 'z');
    const std::size_t grown = stream.capacity();
    // Cuts the 1000 characters down to 3.
    stream.setPosition(3);
    EXPECT_EQ(stream.string(), "zzz");
    stream.setPosition(10);  // past the text: nothing changes
    EXPECT_EQ(stream.string(), "zzz");
    stream.clear();
    EXPECT_EQ(stream.string(), "");
    // clear() kept the grown heap buffer.
    EXPECT_EQ(stream.capacity(), grown);
}

TEST_F(StringStreamTest, CopiesAndMovesOwnTheirText) {
    // 10 characters stay inline and 1000 go to the heap, so copy and move are tested from both
    // places.
    for (const std::size_t length : {std::size_t{10}, std::size_t{1000}}) {  // inline, then heap
        SCOPED_TRACE(length);
        const std::string text(length, 'q');
        util::StringStream<256> original;
        original << text;

        util::StringStream<256> copy(original);
        // Appending to the copy leaves the original unchanged.
        copy << "!";
        EXPECT_EQ(original.string(), text);
        EXPECT_EQ(copy.string(), text + "!");

        util::StringStream<256> moved(std::move(copy));
        EXPECT_EQ(moved.string(), text + "!");
        EXPECT_EQ(copy.string(), "");  // NOLINT(bugprone-use-after-move): a moved-from stream is empty
        copy << "reused";
        EXPECT_EQ(copy.string(), "reused");

        util::StringStream<256> assigned;
        assigned << std::string(600, 'w');
        // The moved text replaces a 600-character heap text.
        assigned = std::move(moved);
        EXPECT_EQ(assigned.string(), text + "!");
        assigned = original;
        EXPECT_EQ(assigned.string(), text);
        auto& self = assigned;
        // Self-assignment through a reference keeps the text.
        assigned = self;
        EXPECT_EQ(assigned.string(), text);
    }
}

}  // namespace
