/*
 * Builds the missing-key exception: the base class gets the short text followed by the
 * configuration text, and a copy of the short text alone, cut to kMaxText characters and
 * terminated, is kept in a fixed buffer for shortText().
 */
#include "support/config/KeyDoesNotExistException.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace exceptions {
namespace {

std::string shortTextOf(std::string_view key) {
    return std::string(KeyDoesNotExistException::kText) + " Key: '" + std::string(key) + "'";
}

}  // namespace

KeyDoesNotExistException::KeyDoesNotExistException(std::string_view key, std::string_view configurationText)
    : ConfigException(shortTextOf(key) + "\n\nConfiguration text:\n" + std::string(configurationText)) {
    const std::string text = shortTextOf(key);
    const std::size_t length = std::min(text.size(), kMaxText);
    std::memcpy(_shortText, text.data(), length);
    _shortText[length] = '\0';
}

}  // namespace exceptions
