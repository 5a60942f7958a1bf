/*
 * Tests the number and boolean rules through a table of texts, each run against a 32-bit signed, a
 * 32-bit unsigned or the 64-bit range, and through the six accepted boolean spellings.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "support/config/NumberText.h"
#include "support/exceptions/Exceptions.h"

namespace {

using util::config::parseBoolean;
using util::config::parseNumber;

// The bounds of the target types, widened to int64_t as parseNumber takes them.
constexpr std::int64_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kUnsignedMax = std::numeric_limits<std::uint32_t>::max();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

// Folds success and failure into one string, so a single table column can expect either "value
// <n>" or the exception text.
std::string failure(const std::string& text, std::int64_t min, std::int64_t max) {
    try {
        return "value " + std::to_string(parseNumber(text, min, max));
    } catch (const exceptions::NumberFormatException& e) {
        return e.what();
    }
}

// The rows cover signs, leading spaces, trailing letters, each range's exact ends and one past
// them, and texts beyond 64 bits, which strtoll clamps.
TEST(NumberTextTest, ParsesDecimalTextWithinTheTargetRange) {
    const struct {
        std::string text;
        std::int64_t min, max;
        std::string expected;
    } cases[] = {
        {"42", kIntMin, kIntMax, "value 42"},
        {"  -7", kIntMin, kIntMax, "value -7"},
        {"+5", kIntMin, kIntMax, "value 5"},
        {"0", kIntMin, kIntMax, "value 0"},
        {"12abc", kIntMin, kIntMax, "value 12"},
        {"2147483647", kIntMin, kIntMax, "value 2147483647"},
        {"-2147483648", kIntMin, kIntMax, "value -2147483648"},
        {"4294967295", 0, kUnsignedMax, "value 4294967295"},
        {"9223372036854775807", kInt64Min, kInt64Max, "value 9223372036854775807"},
        {"-9223372036854775808", kInt64Min, kInt64Max, "value -9223372036854775808"},
        {"", kIntMin, kIntMax, "The empty string cannot be parsed into an integer"},
        {"abc", kIntMin, kIntMax, "Error parsing the string [abc] to a number"},
        {" ", kIntMin, kIntMax, "Error parsing the string [ ] to a number"},
        {"-", kIntMin, kIntMax, "Error parsing the string [-] to a number"},
        {"2147483648", kIntMin, kIntMax,
         "Error converting [2147483648] to a number. The number is too large."},
        {"-2147483649", kIntMin, kIntMax,
         "Error converting [-2147483649] to a number. The number is too small."},
        {"-1", 0, kUnsignedMax, "Error converting [-1] to a number. The number is too small."},
        {"4294967296", 0, kUnsignedMax,
         "Error converting [4294967296] to a number. The number is too large."},
        // Beyond 64 bits the C library answers with its limits; that is no reason to accept the text.
        {"9223372036854775808", kInt64Min, kInt64Max,
         "Error converting [9223372036854775808] to a number. The number is too large."},
        {"-99999999999999999999", kInt64Min, kInt64Max,
         "Error converting [-99999999999999999999] to a number. The number is too small."},
    };
    // Streaming the text makes a failing row identifiable; texts made of spaces show between the
    // brackets.
    for (const auto& c : cases) {
        EXPECT_EQ(failure(c.text, c.min, c.max), c.expected) << "[" << c.text << "]";
    }
}

// Only exact spellings pass: mixed case, padding, a leading zero or an empty text all raise the
// same message naming the key.
TEST(NumberTextTest, BooleansHaveSixSpellings) {
    for (const char* text : {"TRUE", "true", "1"}) {
        EXPECT_TRUE(parseBoolean(text, "Key")) << text;
    }
    for (const char* text : {"FALSE", "false", "0"}) {
        EXPECT_FALSE(parseBoolean(text, "Key")) << text;
    }
    // The key, not the text, appears in the message, which is why all six rejected texts expect
    // one string.
    for (const char* text : {"True", "yes", "2", "", " 1", "01"}) {
        try {
            parseBoolean(text, "FilterEnabled");
            // Reached only if parseBoolean returned instead of throwing.
            ADD_FAILURE() << text;
        } catch (const exceptions::NumberFormatException& e) {
            EXPECT_STREQ(e.what(), "Error when getting a boolean key: FilterEnabled is not a boolean. ");
        }
    }
}

}  // namespace
