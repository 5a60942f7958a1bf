/*
 * Tests OleDate's round trips: calendar dates to OLE numbers and back across the valid years, the
 * rejection of values that are no date, and the C locale's text form read back by parse.
 */
#include "platform/message/OleDate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using windows::com::message::OleDate;

// Compares field by field, because Civil has no equality operator.
bool sameCivil(const OleDate::Civil& a, const OleDate::Civil& b) {
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute && a.second == b.second;
}

TEST(OleDateTest, CountsDaysFromTheEpochWithTheTimeAsFraction) {
    const struct {
        OleDate::Civil civil;
        double date;
    } cases[] = {
        {{1899, 12, 30, 0, 0, 0}, 0.0},
        {{1899, 12, 31, 0, 0, 0}, 1.0},
        {{1900, 1, 1, 18, 0, 0}, 2.75},
        {{2002, 8, 22, 12, 0, 0}, 37490.5},
        // Before the epoch the day counts back but the time still counts forward.
        {{1899, 12, 29, 6, 0, 0}, -1.25},
        {{100, 1, 1, 0, 0, 0}, -657434.0},
        {{9999, 12, 31, 23, 59, 59}, 2958465.0 + 86399.0 / 86400.0},
    };
    // Each case is checked in both directions.
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(OleDate::fromCivil(c.civil), c.date) << c.date;
        const auto civil = OleDate::toCivil(c.date);
        ASSERT_TRUE(civil.has_value()) << c.date;
        EXPECT_TRUE(sameCivil(*civil, c.civil)) << c.date;
    }
}

TEST(OleDateTest, ConversionBackRoundsToTheSecondAndRejectsWhatIsNoDate) {
    // 0.999999999 days rounds to 86400 seconds, which carries into the next day.
    const auto almostNextDay = OleDate::toCivil(0.999999999);
    ASSERT_TRUE(almostNextDay.has_value());
    EXPECT_TRUE(sameCivil(*almostNextDay, {1899, 12, 31, 0, 0, 0}));
    // -0.5 truncates to day 0, and its fraction still counts forward, so the result is noon.
    const auto noonOfTheEpoch = OleDate::toCivil(-0.5);
    ASSERT_TRUE(noonOfTheEpoch.has_value());
    EXPECT_TRUE(sameCivil(*noonOfTheEpoch, {1899, 12, 30, 12, 0, 0}));

    // -657435 is the day before 100-01-01 and 2958466 the day after 9999-12-31. 1e300 fails the
    // magnitude check.
    for (double date : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                        -657435.0, 2958466.0, 1e300}) {
        EXPECT_FALSE(OleDate::toCivil(date).has_value()) << date;
        EXPECT_EQ(OleDate::format(date), "Invalid DateTime") << date;
    }
}

// The tests run in the C locale: its date format with the year in full, then its time format.
TEST(OleDateTest, FormatsForTheLocaleAndReadsItsOwnTextsBack) {
    EXPECT_EQ(OleDate::format(37490.5), "08/22/2002 12:00:00");
    // %Y writes year 100 with three digits, and parse reads it back below.
    EXPECT_EQ(OleDate::format(-657434.0), "01/01/100 00:00:00");
    EXPECT_EQ(OleDate::format(std::nullopt), "");
    // 3723 seconds is 01:02:03.
    for (double date : {37490.5, 0.0, 40000.0 + 3723.0 / 86400.0, 2958465.0, -657434.0}) {
        const auto parsed = OleDate::parse(OleDate::format(date));
        ASSERT_TRUE(parsed.has_value()) << date;
        EXPECT_DOUBLE_EQ(*parsed, date);
    }
    // The texts format gives for null and invalid dates are not read as dates, nor are a date
    // without its time or a date with extra text.
    for (const char* text : {"", "N/A", "Invalid DateTime", "08/22/2002", "08/22/2002 12:00:00 extra"}) {
        EXPECT_FALSE(OleDate::parse(text).has_value()) << text;
    }
}

}  // namespace
