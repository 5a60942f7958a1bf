/*
 * Checks YarrowOptions::parse against accepted command lines field by field, and against a table
 * of rejected ones whose exception text must match exactly. The table covers every reason parse
 * can give.
 */
#include "tools/YarrowOptions.h"

#include <gtest/gtest.h>

#include "support/exceptions/Exceptions.h"

namespace tools {
namespace {

using Command = YarrowOptions::Command;

TEST(YarrowOptionsTest, ValidCommandLines) {
    // Options come first and two names follow; "-" after "a" stays in its place in the list
    // instead of being treated as an option.
    const YarrowOptions classify = YarrowOptions::parse(
        {"classify", "--training", "t.dat", "--cutoff", "6", "--pop3", "--raw", "a", "-"});
    EXPECT_EQ(classify.command, Command::kClassify);
    EXPECT_EQ(classify.training, "t.dat");
    EXPECT_EQ(classify.cutoff, 6);
    EXPECT_TRUE(classify.pop3);
    EXPECT_TRUE(classify.raw);
    EXPECT_EQ(classify.messages, (std::vector<std::string>{"a", "-"}));

    // With no names, classify gets the single name "-", and the cutoff stays unset.
    EXPECT_EQ(YarrowOptions::parse({"classify"}).messages, (std::vector<std::string>{"-"}));
    EXPECT_FALSE(YarrowOptions::parse({"classify"}).cutoff.has_value());

    // --spam placed after a name still applies, and "--" turns "--odd-name" into a message instead
    // of an unknown option.
    const YarrowOptions train = YarrowOptions::parse({"train", "m1", "--spam", "--", "--odd-name"});
    EXPECT_EQ(train.command, Command::kTrain);
    EXPECT_EQ(train.trainClass, "spam");
    EXPECT_EQ(train.messages, (std::vector<std::string>{"m1", "--odd-name"}));
    EXPECT_FALSE(train.training.has_value());

    EXPECT_EQ(YarrowOptions::parse({"info"}).command, Command::kInfo);
    EXPECT_EQ(YarrowOptions::parse({"--help"}).command, Command::kHelp);
    // --help after a command wins over train's missing class and messages, because parse returns
    // before its final checks.
    EXPECT_EQ(YarrowOptions::parse({"train", "--help"}).command, Command::kHelp);
}

TEST(YarrowOptionsTest, InvalidCommandLinesNameTheirFault) {
    // Each case pairs arguments with the exact reason expected. For example, "train --spam" passes
    // the class check and fails on the missing message, while "train --good --pop3 m" fails on
    // --pop3 before the final checks are reached.
    const struct {
        std::vector<std::string> arguments;
        const char* reason;
    } cases[] = {
        {{}, "no command given"},
        {{"sort"}, "unknown command 'sort'"},
        {{"classify", "--cutoff", "8"}, "--cutoff takes a position from 1 to 7, not '8'"},
        {{"classify", "--cutoff", "0"}, "--cutoff takes a position from 1 to 7, not '0'"},
        {{"classify", "--cutoff", "4x"}, "--cutoff takes a position from 1 to 7, not '4x'"},
        {{"classify", "--cutoff"}, "--cutoff needs a value"},
        {{"classify", "--training"}, "--training needs a value"},
        {{"classify", "--good"}, "--good does not apply to classify"},
        {{"train", "--spam"}, "train needs at least one message"},
        {{"train", "m"}, "train needs --good or --spam"},
        {{"train", "--good", "--spam", "m"}, "give either --good or --spam"},
        {{"train", "--good", "--pop3", "m"}, "--pop3 does not apply to train"},
        {{"info", "m"}, "info takes no messages"},
        {{"info", "--verbose"}, "unknown option '--verbose'"},
    };
    for (const auto& c : cases) {
        try {
            YarrowOptions::parse(c.arguments);
            // Reached only when parse accepted the line; printing the expected reason names the
            // failing case.
            ADD_FAILURE() << c.reason;
        } catch (const exceptions::IllegalArgumentException& e) {
            EXPECT_STREQ(e.what(), c.reason);
        }
    }
}

}  // namespace
}  // namespace tools
