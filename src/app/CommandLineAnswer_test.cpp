/*
 * A table-driven check of which argument lists make the program print and exit, and which make it
 * start.
 */
#include "app/CommandLineAnswer.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLineAnswerTest, AnswersHelpAndVersionAloneAndStartsForEverythingElse) {
    const struct {
        std::vector<std::string> arguments;
        std::optional<std::string> answer;
    } cases[] = {
        {{"yarrowspamfilter", "--help"}, std::string(CommandLineAnswer::kUsage)},
        {{"yarrowspamfilter", "--version"}, "Yarrow Spam Filter 3.00\n"},
        {{"yarrowspamfilter"}, std::nullopt},
        {{"yarrowspamfilter", "-minimized"}, std::nullopt},
        {{"yarrowspamfilter", "--help", "--version"}, std::nullopt},  // not alone: a normal start
        {{"yarrowspamfilter", "-help"}, std::nullopt},
        {{"yarrowspamfilter", "anything"}, std::nullopt},
    };
    for (const auto& c : cases) {
        // Each case is labelled by its last argument, so a failure names the case that broke.
        SCOPED_TRACE(c.arguments.back());
        EXPECT_EQ(CommandLineAnswer::forArguments(c.arguments, "3.00"), c.answer);
    }
}

}  // namespace
