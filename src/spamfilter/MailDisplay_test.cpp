/*
 * Checks truncation at exactly kMaxDisplayText characters, the extraction of quoted display names
 * including its edge cases, and rounding to whole numbers.
 */
#include "spamfilter/MailDisplay.h"

#include <gtest/gtest.h>

namespace brindle::yarrowspam {
namespace {

TEST(MailDisplayTest, DisplayTextIsCutAfter400000Characters) {
    // Exactly 400000 characters come back unchanged; one more is dropped and the notice is
    // appended.
    const std::string exact(400000, 'a');
    EXPECT_EQ(toDisplayText(exact), exact);
    EXPECT_EQ(toDisplayText(exact + "b"), exact + "\n\n[THE E-MAIL HAS BEEN TRUNCATED]");
    EXPECT_EQ(toDisplayText(""), "");
}

TEST(MailDisplayTest, DisplayNames) {
    const struct {
        std::string field;
        std::string names;
    } cases[] = {
        {"\"Alice Smith\" <alice@example.org>, \"Bob\" <bob@example.org>", "Alice Smith; Bob"},
        {"alice@example.org, bob@example.org", ""},
        {"\"\" <nobody@example.org>", "\"\" <nobody@example.org>"},
        {"\"Alice\" <a@x>, \"\" <b@x>", "\"Alice\" <a@x>, \"\" <b@x>"},
        // The closing quote opens the next match.
        {"\"A\", \"B\"", "A; , ; B"},
        {"\"<not a name>\" <x@y>", ""},
        {"\"unterminated <x@y>", ""},
        {"", ""},
    };
    // In "\"A\", \"B\"" the quotes sit at 0, 2, 5 and 7, so the texts between consecutive quotes
    // are "A", ", " and "B". An empty "" returns the whole field even after a name was found. A
    // name holding '<' or '>' is skipped, and an unclosed quote yields nothing.
    for (const auto& c : cases) {
        EXPECT_EQ(toDisplayNames(c.field), c.names) << c.field;
    }
}

// A 200000-byte quoted name is handled by the linear scan without deep recursion.
TEST(MailDisplayTest, AHugeQuotedNameIsHandled) {
    const std::string name(200000, 'n');
    EXPECT_EQ(toDisplayNames("\"" + name + "\" <x@y>"), name);
}

// 78.5 and −1.5 round away from zero; −0.4 rounds to −0, and the added 0.0 turns it into "0".
TEST(MailDisplayTest, WholeNumbers) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{78.4, "78"}, {78.5, "79"}, {99.99, "100"}, {0.0, "0"},
                 {-0.4, "0"},  {-1.5, "-2"}, {100.0, "100"}};
    for (const auto& c : cases) {
        EXPECT_EQ(toWholeNumberText(c.value), c.text) << c.value;
    }
}

}  // namespace
}  // namespace brindle::yarrowspam
