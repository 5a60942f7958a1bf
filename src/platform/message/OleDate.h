#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace windows::com::message {

class Message;

/// OLE automation dates, the date type of the message reader and the Training Arena list: days since
/// 1899-12-30 00:00 local time as a double whose fraction is the time of day. Before that day the whole
/// part counts back and the fraction still counts forward (-1.25 is 1899-12-29 06:00). Valid dates lie
/// in the years 100 to 9999.
///
/// The texts follow the user's locale (LC_TIME of the global C locale, which start-up sets from the
/// environment): its date format with a four-digit year, a space, its time format.
class OleDate {
  public:
    /// A local calendar date and time of day, to the second.
    struct Civil {
        int year = 0;
        int month = 0;  // 1..12
        int day = 0;    // 1..31
        int hour = 0;
        int minute = 0;
        int second = 0;
    };

    static constexpr std::string_view kNotAvailable = "N/A";
    static constexpr std::string_view kInvalid = "Invalid DateTime";

    static double fromCivil(const Civil& civil);
    /// Rounded to the nearest second; nullopt for NaN or a date outside the valid years.
    static std::optional<Civil> toCivil(double date);

    /// The locale's text of a date; the empty text for a null date (nullopt) and "Invalid DateTime" for
    /// a date outside the valid range.
    static std::string format(std::optional<double> date);
    /// Reads a text made by format back (the Training Arena sorts its date column this way); nullopt
    /// when the text is not such a date.
    static std::optional<double> parse(std::string_view text);

    /// The sent date of a message as the Training Arena lists it: format(getSentOn()), or "N/A" when the
    /// message has no readable sent date.
    static std::string formatSentOn(const Message& message);
};

}  // namespace windows::com::message
