#include "support/mailbox/MboxParser.h"

#include <cstring>

namespace util::mailbox {
namespace {

constexpr std::string_view kFrom = "From ";
constexpr std::string_view kContentLength = "content-length:";

/// The index just past the line that starts at pos (past its '\n', or the end of the bytes).
std::size_t endOfLine(std::string_view bytes, std::size_t pos) {
    const void* found = std::memchr(bytes.data() + pos, '\n', bytes.size() - pos);
    return found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data()) + 1
                            : bytes.size();
}

/// The line [pos, end) without its line end.
std::string_view textOf(std::string_view bytes, std::size_t pos, std::size_t end) {
    std::string_view line = bytes.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\n') {
        line.remove_suffix(1);
    }
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return line;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

/// "From SENDER DATE" where DATE holds a time (digit ':' digit): the envelope line mbox writers put
/// before each message. Body text that merely starts with "From " rarely has that shape.
bool isEnvelope(std::string_view line) {
    if (line.substr(0, kFrom.size()) != kFrom) {
        return false;
    }
    const std::string_view rest = line.substr(kFrom.size());
    const std::size_t space = rest.find(' ');
    if (space == 0 || space == std::string_view::npos) {
        return false;
    }
    const std::string_view date = rest.substr(space + 1);
    for (std::size_t i = 1; i + 1 < date.size(); ++i) {
        if (date[i] == ':' && isDigit(date[i - 1]) && isDigit(date[i + 1])) {
            return true;
        }
    }
    return false;
}

bool isEnvelopeAt(std::string_view bytes, std::size_t pos) {
    return pos < bytes.size() && bytes[pos] == 'F' && isEnvelope(textOf(bytes, pos, endOfLine(bytes, pos)));
}

/// A line of the form ">From ", ">>From ", …: quoted by the writer, it loses one '>'.
bool isQuotedFrom(std::string_view bytes, std::size_t pos, std::size_t end) {
    std::size_t i = pos;
    while (i < end && bytes[i] == '>') {
        ++i;
    }
    return i > pos && bytes.substr(i, kFrom.size()) == kFrom;
}

bool isBlank(std::string_view line) {
    return line.empty();
}

bool hasText(std::string_view bytes) {
    for (const char c : bytes) {
        if (c != '\n' && c != '\r' && c != ' ' && c != '\t') {
            return true;
        }
    }
    return false;
}

/// The value of a "Content-Length:" line (name in any case), when it is one with a plain number.
bool contentLengthOf(std::string_view line, std::uint64_t& value) {
    if (line.size() < kContentLength.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kContentLength.size(); ++i) {
        char c = line[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != kContentLength[i]) {
            return false;
        }
    }
    std::size_t i = kContentLength.size();
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
        ++i;
    }
    const std::size_t first = i;
    std::uint64_t number = 0;
    for (; i < line.size() && isDigit(line[i]); ++i) {
        if (number > (UINT64_MAX - 9) / 10) {
            return false;
        }
        number = number * 10 + static_cast<std::uint64_t>(line[i] - '0');
    }
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
        ++i;
    }
    if (i == first || i != line.size()) {
        return false;
    }
    value = number;
    return true;
}

/// Where a message that starts at start ends: its content is [start, contentEnd), the next separator
/// (or the end of the bytes) is at next.
struct Extent {
    std::size_t contentEnd;
    std::size_t next;
};

/// The extent that the message's Content-Length gives, when it leads exactly to the end of the bytes
/// or to the next separator (directly or after one empty line); otherwise false.
bool extentByLength(std::string_view bytes, std::size_t start, Extent& extent) {
    std::uint64_t length = 0;
    bool found = false;
    std::size_t pos = start;
    while (pos < bytes.size()) {
        const std::size_t end = endOfLine(bytes, pos);
        const std::string_view line = textOf(bytes, pos, end);
        pos = end;
        if (isBlank(line)) {
            break;
        }
        std::uint64_t value = 0;
        if (contentLengthOf(line, value)) {
            found = true;
            length = value;
        }
        if (end == bytes.size()) {
            return false;  // no body
        }
    }
    if (!found || length > bytes.size() - pos) {
        return false;
    }
    const std::size_t at = pos + static_cast<std::size_t>(length);
    const std::string_view tail = bytes.substr(at);
    if (tail.empty() || tail == "\n" || tail == "\r\n") {
        extent = {at, bytes.size()};
        return true;
    }
    if (bytes[at - 1] == '\n' && isEnvelopeAt(bytes, at)) {
        extent = {at, at};
        return true;
    }
    for (const std::size_t blank : {std::size_t{1}, std::size_t{2}}) {
        if (tail.substr(0, blank) == std::string_view("\r\n").substr(2 - blank) &&
            isEnvelopeAt(bytes, at + blank)) {
            extent = {at, at + blank};
            return true;
        }
    }
    return false;
}

}  // namespace

bool MboxParser::looksLikeMbox(std::string_view bytes) {
    return isEnvelopeAt(bytes, 0);
}

bool MboxParser::looksLikeMessage(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size() && bytes[i] > ' ' && bytes[i] < 127 && bytes[i] != ':') {
        ++i;
    }
    return i > 0 && i < bytes.size() && bytes[i] == ':';
}

MboxParser::MboxParser(std::string_view bytes) : _bytes(bytes) {}

bool MboxParser::next(io::filesystem::Bytes& message) {
    message.clear();
    const std::string_view bytes = _bytes;
    while (_position < bytes.size()) {
        const auto here = static_cast<std::size_t>(_position);
        const bool separated = isEnvelopeAt(bytes, here);
        const std::size_t start = separated ? endOfLine(bytes, here) : here;
        const bool wanted = separated && looksLikeMessage(bytes.substr(start));

        Extent extent{};
        if (wanted && extentByLength(bytes, start, extent)) {
            _position = extent.next;
            message.assign(bytes.data() + start, bytes.data() + extent.contentEnd);
            return true;
        }

        // Line by line up to the next separator: an envelope line that begins the message, follows an
        // empty line, or is followed by a header field (writers that leave out the empty line).
        std::size_t run = start;  // start of the bytes not yet copied
        std::size_t previous = start;
        bool previousBlank = false;
        std::size_t pos = start;
        extent = {bytes.size(), bytes.size()};
        while (pos < bytes.size()) {
            const std::size_t end = endOfLine(bytes, pos);
            const char first = bytes[pos];
            if (first == 'F' && isEnvelope(textOf(bytes, pos, end))) {
                if (pos == start || previousBlank) {
                    extent = {previousBlank ? previous : pos, pos};
                    break;
                }
                if (looksLikeMessage(bytes.substr(end))) {
                    extent = {pos, pos};
                    break;
                }
            } else if (first == '>' && wanted && isQuotedFrom(bytes, pos, end)) {
                message.insert(message.end(), bytes.data() + run, bytes.data() + pos);
                message.insert(message.end(), bytes.data() + pos + 1, bytes.data() + end);
                run = end;
            }
            previousBlank = isBlank(textOf(bytes, pos, end));
            previous = pos;
            pos = end;
        }
        if (extent.next == bytes.size() && previousBlank && previous > start && previous >= run) {
            extent.contentEnd = previous;  // the empty line that closes the last message
        }
        _position = extent.next;
        if (!wanted) {
            if (separated || hasText(bytes.substr(start, extent.contentEnd - start))) {
                ++_skipped;
            }
            continue;
        }
        message.insert(message.end(), bytes.data() + run, bytes.data() + extent.contentEnd);
        return true;
    }
    return false;
}

}  // namespace util::mailbox
