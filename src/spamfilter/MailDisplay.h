#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brindle::yarrowspam {

/// How the e-mail and Training Arena windows show a message's text, address fields and probability.

inline constexpr std::size_t kMaxDisplayText = 400000;
inline constexpr std::string_view kTruncatedNotice = "\n\n[THE E-MAIL HAS BEEN TRUNCATED]";

/// Up to kMaxDisplayText characters unchanged; a longer text cut there, followed by kTruncatedNotice.
std::string toDisplayText(const std::string& text);

/// The display names of an address field: every text between two double quotes that holds no '"',
/// '<' or '>', in the order found, joined with "; ". The search goes on from each closing quote, which
/// may open the next name. No quoted name gives the empty text; an empty one ("") gives the whole
/// field, as the address shows more than a broken list would. Linear in the field's length.
std::string toDisplayNames(const std::string& field);

/// The number rounded to a whole number, half away from zero, in fixed notation ("78" for 78.4).
std::string toWholeNumberText(double value);

}  // namespace brindle::yarrowspam
