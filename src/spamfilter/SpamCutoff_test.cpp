/*
 * Checks SpamCutoffImpl against an installed recording assertion handler. Each slider position
 * from 1 to 7 gives its threshold and raises no report. A probability is spam only when it is
 * strictly above the threshold. A position outside 1 to 7 is kept as given, is reported on every
 * getCutoff call and gives 1.0.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "spamfilter/SpamCutoffImpl.h"
#include "support/RecordingAssertionHandler.h"
#include "support/debug/AssertionHandler.h"

namespace {

using brindle::yarrowspam::SpamCutoffImpl;

// Mirrors the strict comparison: a probability equal to the cutoff is not spam.
bool isSpam(const SpamCutoffImpl& cutoff, double probability) {
    return cutoff.getCutoff() < probability;
}

TEST(SpamCutoffTest, EachPositionGivesItsThreshold) {
    const struct {
        std::int32_t position;
        double threshold;
    } cases[] = {{1, 0.5}, {2, 0.6}, {3, 0.7}, {4, 0.8}, {5, 0.9}, {6, 0.99}, {7, 0.999}};
    testsupport::RecordingAssertionHandler handler;
    debug::AssertionHandlerInitializer installer(handler);
    for (const auto& c : cases) {
        SpamCutoffImpl cutoff(c.position);
        EXPECT_EQ(cutoff.getCutoff(), c.threshold) << "position " << c.position;
        EXPECT_EQ(cutoff.getPosition(), c.position);
    }
    EXPECT_TRUE(handler.reports.empty());
}

TEST(SpamCutoffTest, OnlyProbabilitiesStrictlyAboveTheThresholdAreSpam) {
    SpamCutoffImpl cutoff(1);
    EXPECT_FALSE(isSpam(cutoff, 0.5));
    EXPECT_TRUE(isSpam(cutoff, 0.5000001));
    cutoff.setPosition(7);
    EXPECT_FALSE(isSpam(cutoff, 0.999));
    EXPECT_TRUE(isSpam(cutoff, 0.9991));
}

TEST(SpamCutoffTest, PositionOutsideTheSliderIsKeptReportedOnEveryCallAndMarksNothingAsSpam) {
    testsupport::RecordingAssertionHandler handler;
    debug::AssertionHandlerInitializer installer(handler);
    for (std::int32_t position : {0, 8, -1}) {
        // Cleared so that each position's count starts at zero.
        handler.reports.clear();
        SpamCutoffImpl cutoff(5);
        cutoff.setPosition(position);
        EXPECT_EQ(cutoff.getPosition(), position);
        EXPECT_EQ(cutoff.getCutoff(), 1.0);
        EXPECT_EQ(cutoff.getCutoff(), 1.0);
        EXPECT_FALSE(isSpam(cutoff, 1.0));
        // Three reports: two direct getCutoff calls plus the one inside isSpam.
        ASSERT_EQ(handler.reports.size(), 3u) << "position " << position;
        EXPECT_NE(handler.reports[0].find("Message: false\nFile: SpamCutoffImpl\nLine: 73\n"),
                  std::string::npos)
            << handler.reports[0];
    }
    // The constructor also keeps an out-of-range position.
    EXPECT_EQ(SpamCutoffImpl(0).getPosition(), 0);
}

}  // namespace
