/*
 * Turns settings texts into checked integers and booleans, raising
 * exceptions::NumberFormatException with the texts the header lists.
 */
#include "support/config/NumberText.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "support/exceptions/Exceptions.h"

namespace util::config {
namespace {

[[noreturn]] void raiseRange(const std::string& text, const char* which) {
    throw exceptions::NumberFormatException("Error converting [" + text +
                                            "] to a number. The number is too " + which + ".");
}

}  // namespace

std::int64_t parseNumber(std::string_view view, std::int64_t min, std::int64_t max) {
    if (view.empty()) {
        throw exceptions::NumberFormatException(kEmptyNumberText);
    }
    // strtoll needs a terminated string, which a string_view does not promise.
    const std::string text(view);
    char* end = nullptr;
    // strtoll sets errno only on overflow and never clears it, so a stale ERANGE would otherwise
    // mark a good number out of range.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    const bool outOfRange = errno == ERANGE;
    // No digits were consumed: " " and "-" leave end at the start of the text.
    if (end == text.c_str()) {
        throw exceptions::NumberFormatException("Error parsing the string [" + text + "] to a number");
    }
    // strtoll answers a number beyond 64 bits with the nearest limit; it is out of range all the same.
    if (value < min || (outOfRange && value < 0)) {
        raiseRange(text, "small");
    }
    if (value > max || outOfRange) {
        raiseRange(text, "large");
    }
    return value;
}

bool parseBoolean(std::string_view text, std::string_view key) {
    if (text == "TRUE" || text == "true" || text == "1") {
        return true;
    }
    if (text == "FALSE" || text == "false" || text == "0") {
        return false;
    }
    throw exceptions::NumberFormatException("Error when getting a boolean key: " + std::string(key) +
                                            " is not a boolean. ");
}

}  // namespace util::config
