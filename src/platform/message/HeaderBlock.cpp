#include "platform/message/HeaderBlock.h"

#include <algorithm>

namespace windows::com::message {
namespace {

bool isEmptyLine(std::string_view line) {
    return line == "\n" || line == "\r\n";
}

bool isContinuation(std::string_view line) {
    return !line.empty() && (line[0] == ' ' || line[0] == '\t');
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// The name of a field line: printable ASCII other than the colon, then the colon. Empty when the line
// is no plain field.
std::string_view fieldName(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return {};
    }
    const std::string_view name = line.substr(0, colon);
    const bool printable = std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 0x7F; });
    return printable ? name : std::string_view();
}

}  // namespace

std::size_t HeaderBlock::size(std::string_view message) {
    // An empty line starts at offset 0 or right after a line feed.
    for (std::size_t lineStart = 0; lineStart < message.size();) {
        const std::size_t lineEnd = message.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) {
            break;
        }
        if (isEmptyLine(message.substr(lineStart, lineEnd + 1 - lineStart))) {
            return lineEnd + 1;
        }
        lineStart = lineEnd + 1;
    }
    return message.size();
}

std::optional<std::string> HeaderBlock::select(std::string_view block,
                                               std::span<const std::string_view> names) {
    // What a parser makes of a NUL byte (the end of a C string?) is its own choice too.
    if (block.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    std::string selected;
    bool inField = false;
    bool keep = false;
    for (std::size_t lineStart = 0; lineStart < block.size();) {
        const std::size_t lineEnd = std::min(block.find('\n', lineStart), block.size() - 1);
        const std::string_view line = block.substr(lineStart, lineEnd + 1 - lineStart);
        lineStart = lineEnd + 1;
        if (isEmptyLine(line)) {
            selected += line;
            break;
        }
        if (isContinuation(line)) {
            if (!inField) {
                return std::nullopt;
            }
        } else {
            const std::string_view name = fieldName(line);
            if (name.empty()) {
                return std::nullopt;
            }
            inField = true;
            keep = std::any_of(names.begin(), names.end(),
                               [&](std::string_view wanted) { return sameName(name, wanted); });
        }
        if (keep) {
            selected += line;
        }
    }
    return selected;
}

}  // namespace windows::com::message
