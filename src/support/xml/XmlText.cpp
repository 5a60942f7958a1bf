#include "support/xml/XmlText.h"

namespace windows::com::xml {
namespace {

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at text[pos], or 0 when it is not one.
std::size_t sequenceLength(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;   // bounds of the second byte, which rule out overlong forms,
    unsigned char high = 0xBF;  // surrogates and code points above U+10FFFF
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (pos + length > text.size() || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (!isContinuation(byte(i))) {
            return 0;
        }
    }
    return length;
}

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::size_t findInvalidCharacter(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t length = text[pos] == '\0' ? 0 : sequenceLength(text, pos);
        if (length == 0) {
            return pos;
        }
        pos += length;
    }
    return std::string_view::npos;
}

std::string escapeInvalidCharacters(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t invalid = findInvalidCharacter(text.substr(pos));
        if (invalid == std::string_view::npos) {
            escaped += text.substr(pos);
            break;
        }
        const auto byte = static_cast<unsigned char>(text[pos + invalid]);
        escaped += text.substr(pos, invalid);
        escaped += "\\x";
        escaped += kHex[byte >> 4];
        escaped += kHex[byte & 0x0F];
        pos += invalid + 1;
    }
    return escaped;
}

bool isElementName(std::string_view name) {
    if (name.empty() || findInvalidCharacter(name) != std::string_view::npos) {
        return false;
    }
    const auto nonAscii = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
    if (!isAsciiLetter(name[0]) && name[0] != '_' && !nonAscii(name[0])) {
        return false;
    }
    for (const char c : name) {
        const bool allowed =
            isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || nonAscii(c);
        if (!allowed) {
            return false;
        }
    }
    return true;
}

}  // namespace windows::com::xml
