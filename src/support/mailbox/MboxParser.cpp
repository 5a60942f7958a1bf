#include "support/mailbox/MboxParser.h"

#include <cstring>

namespace util::mailbox {
namespace {

constexpr std::string_view kFrom = "From ";
constexpr std::string_view kContentLength = "content-length:";
constexpr std::string_view kMozillaStatus = "x-mozilla-status:";
/// Thunderbird's flag of a message deleted from the folder but still in the file until it is compacted.
constexpr unsigned kExpunged = 0x0008;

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

/// Whether the line that starts at pos has its line end within the bytes.
bool isWhole(std::string_view bytes, std::size_t pos) {
    return pos < bytes.size() && std::memchr(bytes.data() + pos, '\n', bytes.size() - pos) != nullptr;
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

/// Whether the line starts with the field name (given in lower case, with its ':'), in any case.
bool hasName(std::string_view line, std::string_view name) {
    if (line.size() < name.size()) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = line[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != name[i]) {
            return false;
        }
    }
    return true;
}

/// Whether the header block at the start of message has X-Mozilla-Status with the expunged flag.
bool isExpunged(std::string_view message) {
    std::size_t pos = 0;
    while (pos < message.size()) {
        const std::size_t end = endOfLine(message, pos);
        const std::string_view line = textOf(message, pos, end);
        pos = end;
        if (line.empty()) {
            return false;
        }
        if (!hasName(line, kMozillaStatus)) {
            continue;
        }
        unsigned flags = 0;
        std::size_t digits = 0;
        for (std::size_t i = kMozillaStatus.size(); i < line.size(); ++i) {
            const char c = line[i];
            if ((c == ' ' || c == '\t') && digits == 0) {
                continue;
            }
            const int value = isDigit(c)               ? c - '0'
                              : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                              : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                       : -1;
            if (value < 0 || ++digits > 8) {
                return false;
            }
            flags = flags * 16 + static_cast<unsigned>(value);
        }
        return digits != 0 && (flags & kExpunged) != 0;
    }
    return false;
}

/// The value of a "Content-Length:" line (name in any case), when it is one with a plain number.
bool contentLengthOf(std::string_view line, std::uint64_t& value) {
    if (!hasName(line, kContentLength)) {
        return false;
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

/// What the bytes allow to say about something: yes, no, or nothing before more bytes are read.
enum class Answer { kNo, kYes, kMore };

/// Whether bytes start like a message (looksLikeMessage); kMore when they end inside the name and more
/// bytes follow.
Answer headerAt(std::string_view bytes, bool last) {
    std::size_t i = 0;
    while (i < bytes.size() && bytes[i] > ' ' && bytes[i] < 127 && bytes[i] != ':') {
        ++i;
    }
    if (i == bytes.size()) {
        return last ? Answer::kNo : Answer::kMore;
    }
    return i > 0 && bytes[i] == ':' ? Answer::kYes : Answer::kNo;
}

/// The extent that the message's Content-Length gives, when it leads exactly to the end of the file
/// or to the next separator (directly or after one empty line): kYes. kMore when that cannot be told
/// from the bytes at hand (the window is not the end of the file and the length reaches its end or the
/// lines just after it are not all there); following is how many bytes of the file come after them.
Answer extentByLength(std::string_view bytes, std::uint64_t following, std::size_t start, Extent& extent) {
    const bool last = following == 0;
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
            return last ? Answer::kNo : Answer::kMore;  // no body, or the header block goes on
        }
    }
    if (!found) {
        return Answer::kNo;
    }
    if (length > bytes.size() - pos) {
        // Past the end of the file it cannot lead anywhere; within the file, only more bytes tell.
        return !last && length - (bytes.size() - pos) <= following ? Answer::kMore : Answer::kNo;
    }
    const std::size_t at = pos + static_cast<std::size_t>(length);
    const std::string_view tail = bytes.substr(at);
    if (last && (tail.empty() || tail == "\n" || tail == "\r\n")) {
        extent = {at, bytes.size()};
        return Answer::kYes;
    }
    if (!last) {
        // Everything below looks at the line at `at` and, when that one is empty, the line after it.
        if (!isWhole(bytes, at)) {
            return Answer::kMore;
        }
        const std::size_t after = endOfLine(bytes, at);
        if (isBlank(textOf(bytes, at, after)) && !isWhole(bytes, after)) {
            return Answer::kMore;
        }
    }
    if (bytes[at - 1] == '\n' && isEnvelopeAt(bytes, at)) {
        extent = {at, at};
        return Answer::kYes;
    }
    for (const std::size_t blank : {std::size_t{1}, std::size_t{2}}) {
        if (tail.substr(0, blank) == std::string_view("\r\n").substr(2 - blank) &&
            isEnvelopeAt(bytes, at + blank)) {
            extent = {at, at + blank};
            return Answer::kYes;
        }
    }
    return Answer::kNo;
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

MboxParser::MboxParser(std::string_view bytes, std::uint64_t following)
    : _bytes(bytes), _following(following) {}

bool MboxParser::next(io::filesystem::Bytes& message) {
    message.clear();
    const std::string_view bytes = _bytes;
    const bool last = _following == 0;
    while (_position < bytes.size()) {
        const auto here = static_cast<std::size_t>(_position);
        if (!last && !isWhole(bytes, here)) {
            return _stop(message);
        }
        const bool separated = isEnvelopeAt(bytes, here);
        const std::size_t start = separated ? endOfLine(bytes, here) : here;
        bool wanted = false;
        if (separated) {
            const Answer header = headerAt(bytes.substr(start), last);
            if (header == Answer::kMore) {
                return _stop(message);
            }
            wanted = header == Answer::kYes;
        }

        Extent extent{};
        const Answer byLength = wanted ? extentByLength(bytes, _following, start, extent) : Answer::kNo;
        if (byLength == Answer::kMore) {
            return _stop(message);
        }
        if (byLength == Answer::kYes) {
            _position = extent.next;
            if (isExpunged(bytes.substr(start, extent.contentEnd - start))) {
                ++_deleted;
                continue;
            }
            message.assign(bytes.data() + start, bytes.data() + extent.contentEnd);
            return true;
        }

        // Line by line up to the next separator: an envelope line that begins the message, follows an
        // empty line, or is followed by a header field (writers that leave out the empty line).
        std::size_t run = start;  // start of the bytes not yet copied
        std::size_t previous = start;
        bool previousBlank = false;
        std::size_t pos = start;
        bool found = false;
        extent = {bytes.size(), bytes.size()};
        while (pos < bytes.size()) {
            const std::size_t end = endOfLine(bytes, pos);
            if (!last && bytes[end - 1] != '\n') {
                break;  // a line the window cuts
            }
            const char first = bytes[pos];
            if (first == 'F' && isEnvelope(textOf(bytes, pos, end))) {
                if (pos == start || previousBlank) {
                    extent = {previousBlank ? previous : pos, pos};
                    found = true;
                    break;
                }
                const Answer header = headerAt(bytes.substr(end), last);
                if (header == Answer::kMore) {
                    break;
                }
                if (header == Answer::kYes) {
                    extent = {pos, pos};
                    found = true;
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
        if (!found && !last) {
            return _stop(message);  // the message may go on in the bytes that follow
        }
        if (!found && previousBlank && previous > start && previous >= run) {
            extent.contentEnd = previous;  // the empty line that closes the last message
        }
        _position = extent.next;
        if (!wanted) {
            if (separated || hasText(bytes.substr(start, extent.contentEnd - start))) {
                ++_skipped;
            }
            continue;
        }
        if (isExpunged(bytes.substr(start, extent.contentEnd - start))) {
            ++_deleted;
            message.clear();
            continue;
        }
        message.insert(message.end(), bytes.data() + run, bytes.data() + extent.contentEnd);
        return true;
    }
    return false;
}

bool MboxParser::_stop(io::filesystem::Bytes& message) {
    message.clear();
    _wantsMore = true;
    return false;
}

}  // namespace util::mailbox
