/*
 * Copies the text into the fixed buffer, cut at kMaxText characters, and always ends it with a
 * NUL, with no allocation.
 */
#include "support/exceptions/Exception.h"

#include <algorithm>
#include <cstring>

namespace exceptions {

Exception::Exception(std::string_view text) noexcept {
    const std::size_t length = std::min(text.size(), kMaxText);
    std::memcpy(_text, text.data(), length);
    _text[length] = '\0';
}

Exception::~Exception() = default;

}  // namespace exceptions
