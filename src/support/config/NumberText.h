#pragma once

#include <cstdint>
#include <string_view>

// The rules by which settings texts become numbers and booleans. Failures raise
// exceptions::NumberFormatException with the texts below.

namespace util::config {

inline constexpr std::string_view kEmptyNumberText = "The empty string cannot be parsed into an integer";

/// A decimal number in [min, max]. Leading white space and a sign are accepted and text after the
/// digits is ignored ("12abc" is 12). Failures: the empty text (kEmptyNumberText); no digits
/// ("Error parsing the string [<text>] to a number"); below min or above max, also beyond the 64-bit
/// range ("Error converting [<text>] to a number. The number is too small." / "... too large.").
std::int64_t parseNumber(std::string_view text, std::int64_t min, std::int64_t max);

/// "TRUE", "true", "1" → true; "FALSE", "false", "0" → false; anything else raises
/// "Error when getting a boolean key: <key> is not a boolean. ".
bool parseBoolean(std::string_view text, std::string_view key);

}  // namespace util::config
