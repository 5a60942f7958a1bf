/*
 * Builds LearningState from a real ClassifierImpl as training grows: nothing learnt, spam only,
 * good mail partly, and both classes complete; then a state short of spam only, and one made from
 * a ClassifierInfo without the classes. Each step checks the word counts, the weight and the exact
 * hint text.
 */
#include "spamfilter/LearningState.h"

#include <gtest/gtest.h>

#include <string>

#include "classifier/ClassifierImpl.h"

namespace brindle::yarrowspam {
namespace {

/// A text of count distinct words.
std::string words(const std::string& prefix, int count) {
    // Every word carries its own number and is followed by one space, so words("x", 3) is "x0 x1
    // x2 " and holds exactly 3 distinct words.
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += prefix + std::to_string(i) + " ";
    }
    return text;
}

TEST(LearningStateTest, FollowsTheTrainingOfBothClasses) {
    classifier::ClassifierImpl filter;
    filter.addClass("good");
    filter.addClass("spam");

    // Both classes hold 0 words, so each misses 4000 and the weight is 0; the hint is kHintBoth
    // with 4000 twice, followed by kNothingYet.
    const LearningState empty(filter, 0, 0);
    EXPECT_FALSE(empty.ready());
    EXPECT_EQ(empty.good().distinctWords, 0u);
    EXPECT_EQ(empty.good().wordsMissing(), 4000u);
    EXPECT_EQ(empty.weight(), 0.0);
    EXPECT_EQ(empty.hint(),
              "Mark some good mail as Good and some spam as Spam: the filter learns what spam is from the "
              "difference between the two. Until it knows about 4000 more different words of good mail and "
              "4000 of spam, its verdicts are weak and more spam gets through. Right now it lets every "
              "message through.");

    // 5000 distinct spam words are at least 4000, so spam is ready. The weight stays 0 because the
    // smaller count (good, 0) gives min(1, 0 / 4000).
    filter.train("spam", words("spam", 5000));
    // The message counts are taken from the arguments as given; the classifier does not supply
    // them.
    const LearningState oneSided(filter, 0, 12);
    EXPECT_FALSE(oneSided.ready());
    EXPECT_TRUE(oneSided.spam().ready());
    EXPECT_EQ(oneSided.spam().messages, 12u);
    EXPECT_EQ(oneSided.spam().distinctWords, 5000u);
    EXPECT_EQ(oneSided.spam().wordsMissing(), 0u);
    EXPECT_EQ(oneSided.weight(), 0.0);
    EXPECT_EQ(oneSided.hint(),
              "Mark some good mail as Good too: the filter knows spam, but it also needs about 4000 more "
              "different words of good mail before its verdicts count fully. Until then more spam gets "
              "through. Right now it lets every message through.");

    // Good now holds 1000 words, so 3000 are missing and the weight is 1000 / 4000 = 0.25. The
    // good hint remains, but without kNothingYet, because good is no longer empty.
    filter.train("good", words("good", 1000));
    const LearningState partly(filter, 3, 12);
    EXPECT_EQ(partly.good().wordsMissing(), 3000u);
    EXPECT_DOUBLE_EQ(partly.weight(), 0.25);
    // rfind at position 0 returns 0 only when the hint starts with this text.
    EXPECT_EQ(partly.hint().rfind("Mark some good mail as Good too: the filter knows spam, but it also needs "
                                  "about 3000 more",
                                  0),
              0u);
    EXPECT_EQ(partly.hint().find("Right now"), std::string::npos);

    // The prefix "more" keeps these words distinct from "good0"…: 1000 + 3000 = 4000 reaches
    // kWordsNeeded exactly, and ready() uses >=.
    filter.train("good", words("more", 3000));
    const LearningState trained(filter, 40, 12);
    EXPECT_TRUE(trained.ready());
    EXPECT_EQ(trained.weight(), 1.0);
    EXPECT_EQ(trained.hint(), "");
}

TEST(LearningStateTest, ShortOfSpamOnlyAsksForSpam) {
    classifier::ClassifierImpl filter;
    filter.addClass("good");
    filter.addClass("spam");
    // Good holds 4000 words and spam 10, so only spam is short: kHintSpam with 4000 − 10 = 3990,
    // and without kNothingYet.
    filter.train("good", words("good", 4000));
    filter.train("spam", words("spam", 10));
    const LearningState state(filter, 50, 1);
    EXPECT_EQ(state.hint(),
              "Mark some spam as Spam too: the filter knows good mail, but it also needs about 3990 more "
              "different words of spam before its verdicts count fully. Until then more spam gets through.");

    // Without the classes at all (training data of another kind) nothing counts as learnt.
    const LearningState none(classifier::ClassifierInfo{}, 0, 0);
    // A ClassifierInfo without the classes "good" and "spam" counts them as empty.
    EXPECT_EQ(none.spam().distinctWords, 0u);
    EXPECT_FALSE(none.ready());
}

}  // namespace
}  // namespace brindle::yarrowspam
