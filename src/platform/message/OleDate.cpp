/*
 * Converts between OLE automation dates and calendar dates, and between those dates and text in
 * the user's locale. fromCivil and toCivil go through a day count since 1970-01-01, shifted by the
 * day count of the 1899-12-30 epoch. format and parse use the strftime/strptime pattern that
 * localeFormat builds anew on each call. Both toCivil and parse reject years outside 100 to 9999,
 * so format writes kInvalid for those dates.
 */
#include "platform/message/OleDate.h"

#include <langinfo.h>

#include <cmath>
#include <cstdint>
#include <ctime>

#include "platform/message/Message.h"
#include "support/exceptions/Exceptions.h"

namespace windows::com::message {
namespace {

constexpr int kSecondsPerDay = 86400;
constexpr int kFirstYear = 100;
constexpr int kLastYear = 9999;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t year, int month, int day) {
    // Years are counted from March, so January and February belong to the previous year and the
    // leap day falls last.
    year -= month <= 2 ? 1 : 0;
    // Floor division, so negative years fall into the correct 400-year era.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    // The day of the year counts from March 1. For March 1 it is (153*0+2)/5+1-1 = 0.
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void civilFromDays(std::int64_t days, OleDate::Civil& civil) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    civil.day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    civil.month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    civil.year = static_cast<int>(yearOfEra + era * 400 + (civil.month <= 2 ? 1 : 0));
}

// Computed during static initialisation; it equals -25569.
const std::int64_t kEpochDays = daysFromCivil(1899, 12, 30);

// The locale's date and time formats. Two-digit years would make dates ambiguous and unsortable, so
// the year is always written in full.
std::string localeFormat() {
    std::string format = nl_langinfo(D_FMT);
    // Each "%y" becomes "%Y", so the C locale's "%m/%d/%y" turns into "%m/%d/%Y".
    for (std::size_t pos = format.find("%y"); pos != std::string::npos; pos = format.find("%y", pos + 2)) {
        format[pos + 1] = 'Y';
    }
    const std::string time = nl_langinfo(T_FMT);
    // A locale without a time format gets the date alone, with no trailing space.
    if (!time.empty()) {
        format += ' ';
        format += time;
    }
    return format;
}

std::tm toTm(const OleDate::Civil& civil) {
    std::tm tm{};
    tm.tm_year = civil.year - 1900;
    tm.tm_mon = civil.month - 1;
    tm.tm_mday = civil.day;
    tm.tm_hour = civil.hour;
    tm.tm_min = civil.minute;
    tm.tm_sec = civil.second;
    const std::int64_t days = daysFromCivil(civil.year, civil.month, civil.day);
    // days % 7 is negative before 1970, and adding 7 corrects that. For day 0 the result is 4,
    // Thursday.
    tm.tm_wday = static_cast<int>(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
    tm.tm_yday = static_cast<int>(days - daysFromCivil(civil.year, 1, 1));
    // -1 marks daylight saving time as unknown.
    tm.tm_isdst = -1;
    return tm;
}

}  // namespace

double OleDate::fromCivil(const Civil& civil) {
    const std::int64_t day = daysFromCivil(civil.year, civil.month, civil.day) - kEpochDays;
    const double fraction = (civil.hour * 3600.0 + civil.minute * 60.0 + civil.second) / kSecondsPerDay;
    // Before the epoch the fraction is subtracted. For 1899-12-29 06:00, day is -1 and the
    // fraction 0.25, which gives -1.25.
    return day >= 0 ? static_cast<double>(day) + fraction : static_cast<double>(day) - fraction;
}

std::optional<OleDate::Civil> OleDate::toCivil(double date) {
    // Beyond the valid years by a margin, so that the casts below cannot overflow.
    if (!std::isfinite(date) || std::fabs(date) > 5e6) {
        return std::nullopt;
    }
    // trunc rounds toward zero, and the fraction is taken unsigned. So -1.25 splits into day -1
    // and 0.25 of a day forward.
    const double whole = std::trunc(date);
    std::int64_t day = static_cast<std::int64_t>(whole);
    std::int64_t seconds = std::llround(std::fabs(date - whole) * kSecondsPerDay);
    // Rounding can give a full day: 0.999999999 gives 86400 seconds, which carries into 1899-12-31
    // 00:00.
    if (seconds >= kSecondsPerDay) {
        seconds -= kSecondsPerDay;
        day += 1;
    }
    Civil civil;
    civilFromDays(day + kEpochDays, civil);
    // The year is checked after the carry, so a value that rounds past 9999-12-31 23:59:59 is
    // rejected.
    if (civil.year < kFirstYear || civil.year > kLastYear) {
        return std::nullopt;
    }
    civil.hour = static_cast<int>(seconds / 3600);
    civil.minute = static_cast<int>(seconds / 60 % 60);
    civil.second = static_cast<int>(seconds % 60);
    return civil;
}

std::string OleDate::format(std::optional<double> date) {
    if (!date) {
        return "";
    }
    const std::optional<Civil> civil = toCivil(*date);
    if (!civil) {
        return std::string(kInvalid);
    }
    const std::tm tm = toTm(*civil);
    char text[256];
    const std::size_t length = std::strftime(text, sizeof text, localeFormat().c_str(), &tm);
    return std::string(text, length);
}

std::optional<double> OleDate::parse(std::string_view text) {
    const std::string copy(text);
    std::tm tm{};
    // strptime needs a NUL-terminated string, hence the copy.
    const char* end = strptime(copy.c_str(), localeFormat().c_str(), &tm);
    // Trailing text rejects the input, and a date without its time fails to match the pattern.
    if (end == nullptr || *end != '\0') {
        return std::nullopt;
    }
    // Fields the pattern did not set stay zero from the tm{} initialisation.
    const Civil civil{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    if (civil.year < kFirstYear || civil.year > kLastYear) {
        return std::nullopt;
    }
    return fromCivil(civil);
}

std::string OleDate::formatSentOn(const Message& message) {
    try {
        return format(message.getSentOn());
    } catch (const exceptions::MessageException&) {
        return std::string(kNotAvailable);
    }
}

}  // namespace windows::com::message
