/*
 * Checks cutting at capacity, number formatting, and moving the position back.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/util/FixedStream.h"

namespace {

TEST(FixedStreamTest, CutsWhatDoesNotFit) {
    util::FixedStream<4096> stream;
    stream << std::string(5000, 'a');
    EXPECT_EQ(stream.size(), 4096u);
    EXPECT_EQ(stream.room(), 0u);
    // room() is 0, so "more" is dropped entirely.
    stream << "more";
    EXPECT_EQ(stream.string(), std::string(4096, 'a'));
}

TEST(FixedStreamTest, PrintsNumbersAndSetsPositionBack) {
    util::FixedStream<128> stream;
    stream << "n=" << std::int32_t{-5} << " u=" << std::uint32_t{4294967295u}
           << " l=" << std::int64_t{-9000000000};
    EXPECT_STREQ(stream.str(), "n=-5 u=4294967295 l=-9000000000");
    // Keeps the first four characters, "n=-5".
    stream.setPosition(4);
    EXPECT_STREQ(stream.str(), "n=-5");
    util::FixedStream<8> small;
    // The four characters fit whole into an 8-character stream.
    small << stream;
    EXPECT_STREQ(small.str(), "n=-5");
}

}  // namespace
