/*
 * Builds the multi-line report for a parse failure: the code, the 1-based line and row of a byte
 * offset, the reason, and the source line at fault. Rows count UTF-8 characters by skipping
 * continuation bytes. The line is quoted only when it is valid text, and it is cut to
 * kMaxSourceLine characters.
 */
#include "support/xml/ParseReport.h"

#include <algorithm>

#include "support/xml/XmlText.h"

namespace windows::com::xml {
namespace {

bool isContinuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

std::size_t characterCount(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return !isContinuation(c); }));
}

std::string sourceLine(std::string_view line) {
    // Splitting on '\n' leaves a CRLF line's '\r' at its end, so it is dropped before printing.
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    if (line.empty()) {
        return "N/A";
    }
    if (findInvalidCharacter(line) != std::string_view::npos) {
        return std::string(kNotUtf8Line);
    }
    std::size_t characters = 0;
    for (std::size_t pos = 0; pos < line.size(); ++pos) {
        // At the character after the first kMaxSourceLine, the line is cut before it, which keeps
        // exactly kMaxSourceLine characters followed by "...".
        if (!isContinuation(line[pos]) && characters++ == kMaxSourceLine) {
            return std::string(line.substr(0, pos)) + "...";
        }
    }
    return std::string(line);
}

}  // namespace

std::string parseReport(int code, std::string_view text, std::size_t offset, std::string_view reason) {
    // Clamped, so that the substrings below stay in range even for an offset beyond the text.
    offset = std::min(offset, text.size());
    const std::size_t previousBreak = offset == 0 ? std::string_view::npos : text.rfind('\n', offset - 1);
    const std::size_t lineStart = previousBreak == std::string_view::npos ? 0 : previousBreak + 1;
    const std::size_t lineEnd = std::min(text.find('\n', offset), text.size());
    const std::size_t line =
        1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + lineStart, '\n'));
    const std::size_t row = 1 + characterCount(text.substr(lineStart, offset - lineStart));

    std::string report = "Error Code: " + std::to_string(code) + "\nLine: " + std::to_string(line) +
                         "\nRow: " + std::to_string(row) + "\nDescription: ";
    report += reason.empty() ? std::string_view("N/A") : reason;
    report += "\nError line: ";
    report += sourceLine(text.substr(lineStart, lineEnd - lineStart));
    report += "\n";
    return report;
}

}  // namespace windows::com::xml
