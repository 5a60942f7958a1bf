/*
 * Checks that the n-gram parser turns texts into the expected token counts: each case parses into
 * a fresh distribution and compares the pairs it yields, so expected lists follow the
 * distribution's order (shorter tokens first, "x" before the 30-byte cut word). Further tests
 * cover several delimiters with the word ring wrapping, adding to counts already held, and a bad
 * configuration that is reported but kept.
 */
#include "classifier/NgramMessageParserImpl.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "classifier/TokenDistributionImpl.h"
#include "support/RecordingAssertionHandler.h"

namespace brindle::classifier {
namespace {

using Pairs = std::vector<std::pair<std::string, std::uint32_t>>;

// The empty recent maps of lanes 1 and 3 show the parse ended with a compaction.
Pairs parse(const NgramMessageParserImpl& parser, const std::string& text) {
    TokenDistributionImpl out(40);
    parser.parse(text, out);
    EXPECT_TRUE(out.lanes()[1].recent().empty() && out.lanes()[3].recent().empty()) << "not compacted";
    return Pairs(out.begin(), out.end());
}

TEST(NgramMessageParser, CutsTextsIntoNgrams) {
    const std::string word45(45, 'w');
    const std::string word30(30, 'q');
    struct Case {
        const char* name;
        std::int32_t behaviour;
        std::uint32_t max;
        std::string text;
        Pairs expected;
    };
    // "full first word makes no pair": the 30-byte word already fills the maximum, so the pair
    // stops before the second word, and behaviour 2 emits no single words. "pair is cut":
    // "abcdefgh ijk" is 12 bytes, cut to the 10 bytes "abcdefgh i".
    const Case cases[] = {
        {"empty", 1, 30, "", {}},
        {"delimiters only", 1, 30, "   ", {}},
        {"repeated word", 1, 30, "a  bb a", {{"a", 2}, {"bb", 1}}},
        {"long word is cut, its rest dropped", 1, 30, word45 + " x", {{"x", 1}, {word45.substr(0, 30), 1}}},
        {"only space delimits", 1, 30, "a\tb\r\nc", {{"a\tb\r\nc", 1}}},
        {"case matters", 1, 30, "Free free", {{"Free", 1}, {"free", 1}}},
        {"words and pairs", 3, 30, "x y z", {{"x", 1}, {"y", 1}, {"z", 1}, {"x y", 1}, {"y z", 1}}},
        {"up to triples",
         7,
         30,
         "x y z",
         {{"x", 1}, {"y", 1}, {"z", 1}, {"x y", 1}, {"y z", 1}, {"x y z", 1}}},
        {"triples only", 4, 30, "a b c d", {{"a b c", 1}, {"b c d", 1}}},
        {"full first word makes no pair", 2, 30, word30 + " b", {}},
        {"pair is cut", 2, 10, "abcdefgh ijk", {{"abcdefgh i", 1}}},
        {"behaviour 0 emits nothing", 0, 30, "a b", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse(NgramMessageParserImpl(" ", c.behaviour, c.max), c.text), c.expected) << c.name;
    }
}

TEST(NgramMessageParser, SeveralDelimitersAndRingWrap) {
    const NgramMessageParserImpl parser(" ,", 2, 30);
    // Words a, b, c, a, b (",," yields no empty word) pass through a window of two, giving the
    // pairs "a b", "b c", "c a", "a b".
    EXPECT_EQ(parse(parser, "a,b c,,a b"), (Pairs{{"a b", 2}, {"b c", 1}, {"c a", 1}}));
}

TEST(NgramMessageParser, AddsToWhatTheOutputHolds) {
    TokenDistributionImpl out(30);
    out.add("a", 3);
    NgramMessageParserImpl(" ", 1, 30).parse("a", out);
    EXPECT_EQ(out.getCount("a"), 4u);
}

TEST(NgramMessageParser, BadConfigurationIsReportedAndKept) {
    testsupport::RecordingAssertionHandler assertions;
    debug::AssertionHandlerInitializer installed(assertions);
    // Behaviour 8 sets none of the three n-gram bits, so parsing emits nothing even before the
    // maximum of 0 is considered.
    const NgramMessageParserImpl parser(" ", 8, 0);
    EXPECT_TRUE(assertions.has("_behaviour < MaxBehaviours", "NgramMessageParserImpl", 59));
    EXPECT_TRUE(assertions.has("_maxTokenSize > 0", "NgramMessageParserImpl", 60));
    EXPECT_NE(
        assertions.reports[0].find("Description: Trying to create a parser with an undefined behaviour.\n"),
        std::string::npos);
    EXPECT_EQ(parser.behaviour(), 8);
    EXPECT_EQ(parser.maxTokenSize(), 0u);
    EXPECT_TRUE(parse(parser, "a b").empty());  // nothing fits into 0 bytes, and nothing breaks
}

}  // namespace
}  // namespace brindle::classifier
