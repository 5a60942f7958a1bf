/*
 * Converts text to HTML by replacing the five markup characters with character references, one
 * byte at a time.
 */
#include "platform/html/EscapeHtml.h"

namespace windows::html {

std::string escapeHtml(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    // Bytes outside the five cases, including those of multi-byte UTF-8 sequences, are copied
    // unchanged. The output can grow up to sixfold (a '"' becomes "&quot;"), beyond the reserved
    // size.
    for (const char c : text) {
        switch (c) {
            case '&':
                result += "&amp;";
                break;
            case '<':
                result += "&lt;";
                break;
            case '>':
                result += "&gt;";
                break;
            case '"':
                result += "&quot;";
                break;
            case '\'':
                result += "&#39;";
                break;
            default:
                result += c;
        }
    }
    return result;
}

}  // namespace windows::html
