/*
 * Checks split() on quoted, repeated and missing blanks, the exception for an unmatched quote, and
 * that argc/argv are taken as they are, without splitting.
 */
#include "support/util/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/exceptions/Exceptions.h"

namespace {

using Arguments = std::vector<std::string>;

TEST(CommandLineTest, SplitsAtBlanksAndKeepsQuotedBlanks) {
    struct Case {
        std::string text;
        Arguments expected;
    };
    const Case cases[] = {
        {"\"/opt/Yarrow Spam Filter/yarrowspamfilter\" -minimized",
         {"/opt/Yarrow Spam Filter/yarrowspamfilter", "-minimized"}},
        {"yarrowspamfilter", {"yarrowspamfilter"}},
        {"  a   b  ", {"a", "b"}},
        {"a\"b c\"d e", {"ab cd", "e"}},
        {"\"\" x", {"", "x"}},
        {"\"one\"\"two\" three", {"onetwo", "three"}},
        {"", {}},
        {"   ", {}},
        {"tab\tis not a blank", {"tab\tis", "not", "a", "blank"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(util::CommandLine::split(c.text), c.expected) << c.text;
    }
}

TEST(CommandLineTest, AnUnmatchedQuoteRaisesWithTheWholeLine) {
    for (const std::string text : {"\"/opt/yarrow -minimized", "a \"b\" \"c"}) {
        try {
            util::CommandLine::fromText(text);
            ADD_FAILURE() << "no exception for " << text;
        } catch (const exceptions::IllegalArgumentException& e) {
            EXPECT_NE(dynamic_cast<const exceptions::CommandLineConverterException*>(&e), nullptr);
            // The message ends in a blank because split() reports the text with the blank it
            // appended.
            EXPECT_EQ(std::string(e.what()), "Unmatched \" found when parsing command line: " + text + " ");
        }
    }
}

TEST(CommandLineTest, TakesMainsArgumentsAsTheyAre) {
    const char* argv[] = {"/usr/bin/yarrowspamfilter", "-minimized", "with blank", nullptr};
    // Only argc counts, and the argument with a blank stays one argument.
    const util::CommandLine line(3, argv);
    ASSERT_EQ(line.size(), 3u);
    EXPECT_EQ(line[0], "/usr/bin/yarrowspamfilter");
    EXPECT_EQ(line[2], "with blank");
    EXPECT_EQ(util::CommandLine::fromText("x \"with blank\"").arguments(), (Arguments{"x", "with blank"}));
}

}  // namespace
