/*
 * Checks and escapes UTF-8 text for the XML wrappers by walking its bytes directly, with no
 * decoding library. findInvalidCharacter steps one sequence at a time through sequenceLength.
 * escapeInvalidCharacters calls it again and again on the remaining tail, copying the valid runs
 * and writing each refused byte as hex. findBadCharacterReference looks only at '<' and '&', jumps
 * over comment, CDATA and processing-instruction regions, and hands each "&#" to
 * referencedCodePoint. isElementName runs the UTF-8 check before testing its ASCII character
 * classes.
 */
#include "support/xml/XmlText.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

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
        // After E0 the second byte must be A0..BF, because anything lower is an overlong form;
        // after ED it must be 80..9F, because anything higher is a surrogate. So ED A0 80 (U+D800)
        // fails: A0 > 9F.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // After F0 the second byte must be 90..BF, so the form is not overlong; after F4 it must
        // be 80..8F, so the value stays at most U+10FFFF. F4 90 80 80 fails.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        // These leads land here: continuation bytes 80..BF, C0 and C1 (which only begin overlong
        // two-byte forms) and F5..FF.
        return 0;
    }
    // The length test comes first so that no byte past the end is read. A sequence cut short, such
    // as a lone C3 at the end, counts as invalid.
    if (pos + length > text.size() || byte(1) < low || byte(1) > high) {
        return 0;
    }
    // The second byte was already held to its tighter range above, so only the remaining bytes
    // need the plain 10xxxxxx test.
    for (std::size_t i = 2; i < length; ++i) {
        if (!isContinuation(byte(i))) {
            return 0;
        }
    }
    return length;
}

// The code point of the reference at text[pos] ("&#" already seen), saturated above U+10FFFF; nullopt
// when it is no complete reference (no digits, or no ';').
std::optional<std::uint32_t> referencedCodePoint(std::string_view text, std::size_t pos) {
    constexpr std::uint32_t kBeyond = 0x110000;
    // This skips "&#". Only a lowercase 'x' marks hex, so in "&#X41;" the loop stops at 'X' with
    // no digits, and that is no reference.
    pos += 2;
    const bool hex = pos < text.size() && text[pos] == 'x';
    pos += hex ? 1 : 0;
    std::uint32_t value = 0;
    std::size_t digits = 0;
    // The for-increment is skipped on break, so digits counts only the characters that were
    // accepted as digits.
    for (; pos < text.size(); ++pos, ++digits) {
        const char c = text[pos];
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint32_t>(c - '0');
        } else if (hex && c >= 'a' && c <= 'f') {
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        } else if (hex && c >= 'A' && c <= 'F') {
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        } else {
            break;
        }
        // Clamping at 0x110000 keeps value small enough that the next multiply by 16 cannot
        // overflow 32 bits. "&#4294967296;" ends as 0x110000 instead of wrapping to 0.
        value = std::min(value * (hex ? 16 : 10) + digit, kBeyond);
    }
    if (digits == 0 || pos >= text.size() || text[pos] != ';') {
        return std::nullopt;
    }
    return value;
}

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::size_t findInvalidCharacter(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        // NUL is a well-formed one-byte UTF-8 sequence, so it has to be refused here on its own.
        const std::size_t length = text[pos] == '\0' ? 0 : sequenceLength(text, pos);
        if (length == 0) {
            return pos;
        }
        pos += length;
    }
    return std::string_view::npos;
}

std::size_t findBadCharacterReference(std::string_view document) {
    // Regions whose content the parser takes literally, with their ends.
    static constexpr std::pair<std::string_view, std::string_view> kLiteral[] = {
        {"<!--", "-->"}, {"<![CDATA[", "]]>"}, {"<?", "?>"}};
    std::size_t pos = 0;
    // Attribute values are not literal regions, so references inside them are checked too.
    while ((pos = document.find_first_of("<&", pos)) != std::string_view::npos) {
        if (document[pos] == '<') {
            std::size_t next = pos + 1;
            for (const auto& [start, end] : kLiteral) {
                if (document.substr(pos).starts_with(start)) {
                    const std::size_t close = document.find(end, pos + start.size());
                    // An unterminated region runs to the end of the document, so nothing after it
                    // is reported. Any other '<' only moves one byte on.
                    next = close == std::string_view::npos ? document.size() : close + end.size();
                    break;
                }
            }
            pos = next;
            continue;
        }
        // Named entities such as "&amp;" are passed over. "&amp;#0;" contains no "&#", so it
        // yields no reference.
        if (document.substr(pos).starts_with("&#")) {
            const std::optional<std::uint32_t> codePoint = referencedCodePoint(document, pos);
            // An incomplete reference (nullopt) is plain text, not an error.
            if (codePoint && (*codePoint == 0 || (*codePoint >= 0xD800 && *codePoint <= 0xDFFF) ||
                              *codePoint > 0x10FFFF)) {
                return pos;
            }
        }
        ++pos;
    }
    return std::string_view::npos;
}

std::string escapeInvalidCharacters(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // The offset returned is relative to the tail text.substr(pos), not to text.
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
        // Only the single refused byte is skipped. A cut-short F0 9F 98 therefore gives three
        // escapes: F0 stops here, then 9F and 98 are each refused as lone continuation bytes.
        pos += invalid + 1;
    }
    return escaped;
}

bool isWhitespace(std::string_view text) {
    // Empty text counts as whitespace.
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

bool isElementName(std::string_view name) {
    if (name.empty() || findInvalidCharacter(name) != std::string_view::npos) {
        return false;
    }
    // Any byte from 0x80 up is accepted as it stands, because the check above has already proven
    // the name is well-formed UTF-8.
    const auto nonAscii = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
    if (!isAsciiLetter(name[0]) && name[0] != '_' && !nonAscii(name[0])) {
        return false;
    }
    // The first character is tested again here, and it passes, since it already met the narrower
    // test above.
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
