/*
 * Converts desktop entry string values to and from their escaped form, one character at a time.
 * escape writes only escapes that unescape reads back, so unescape(escape(t)) gives back t.
 */
#include "platform/registry/DesktopEntryValue.h"

namespace windows::registry {

std::string DesktopEntryValue::escape(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '\\':
                escaped += "\\\\";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\r':
                escaped += "\\r";
                break;
            case '\t':
                escaped += "\\t";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

std::string DesktopEntryValue::unescape(std::string_view text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (text[i] != '\\' || i + 1 == text.size()) {
            plain += text[i];
            continue;
        }
        switch (text[++i]) {
            case '\\':
                plain += '\\';
                break;
            case 'n':
                plain += '\n';
                break;
            case 'r':
                plain += '\r';
                break;
            case 't':
                plain += '\t';
                break;
            // "\s" is read as a space, although escape never writes it.
            case 's':
                plain += ' ';
                break;
            default:
                // Example: "a\qb" stays "a\qb".
                plain += '\\';
                plain += text[i];
        }
    }
    return plain;
}

}  // namespace windows::registry
