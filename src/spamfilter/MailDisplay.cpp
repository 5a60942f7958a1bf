#include "spamfilter/MailDisplay.h"

#include <cmath>
#include <cstdio>

namespace brindle::yarrowspam {
namespace {

constexpr std::string_view kNameSeparator = "; ";

}  // namespace

std::string toDisplayText(const std::string& text) {
    if (text.size() <= kMaxDisplayText) {
        return text;
    }
    std::string shown = text.substr(0, kMaxDisplayText);
    shown += kTruncatedNotice;
    return shown;
}

std::string toDisplayNames(const std::string& field) {
    // The pattern "([^"<>]*)" searched again from each closing quote matches exactly the texts between
    // two consecutive quotes that hold no '<' or '>'. It is scanned here rather than handed to
    // std::regex, whose matcher recurses once per repeated character and overflows the stack on a
    // field of a few ten thousand bytes, which any sender can write.
    std::string names;
    std::size_t open = field.find('"');
    while (open != std::string::npos) {
        const std::size_t close = field.find('"', open + 1);
        if (close == std::string::npos) {
            break;
        }
        const std::string_view name(field.data() + open + 1, close - open - 1);
        if (name.find_first_of("<>") == std::string_view::npos) {
            if (name.empty()) {
                // The original matcher refused an empty capture; the field is shown as it is.
                return field;
            }
            if (!names.empty()) {
                names += kNameSeparator;
            }
            names += name;
        }
        open = close;
    }
    return names;
}

std::string toWholeNumberText(double value) {
    // + 0.0 turns a rounded -0 into 0.
    const double rounded = std::round(value) + 0.0;
    char text[512];
    std::snprintf(text, sizeof text, "%.0f", rounded);
    return text;
}

}  // namespace brindle::yarrowspam
