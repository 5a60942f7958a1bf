/*
 * Byte-level POP3 helpers used by the conversation tracker and by delivery. They classify status
 * lines and command verbs, find where a multi-line reply ends, and rewrite line ends or add the
 * spam header.
 */
#include "interceptor/Pop3Reply.h"

#include <algorithm>
#include <cctype>

namespace interceptor::pop3 {

bool isPositive(std::string_view statusLine) {
    return statusLine.substr(0, 3) == "+OK";
}

std::size_t findTerminator(std::string_view reply, std::size_t statusLineEnd, std::size_t from) {
    // The longest terminator after its line end's LF is ".\r\n"; one cut short by the end of what had
    // arrived began at most that far before `from`.
    constexpr std::size_t kLongestTail = 4;
    // Starting one byte before the status line's end lets its LF begin the terminator of an empty
    // message: for +OK CR LF . CR LF, statusLineEnd is 5, the search starts at 4, and the result
    // is 8.
    const std::size_t earliest = statusLineEnd >= 1 ? statusLineEnd - 1 : 0;
    // Going back up to four bytes from `from` finds a terminator whose first bytes had already
    // arrived when the last search stopped.
    std::size_t at = std::max(earliest, from >= kLongestTail ? from - kLongestTail : 0);
    for (;;) {
        at = reply.find("\n.", at);
        if (at == std::string_view::npos) {
            return std::string_view::npos;
        }
        const auto rest = reply.substr(at + 2);
        if (rest.substr(0, 1) == "\n") {
            return at + 3;
        }
        if (rest.substr(0, 2) == "\r\n") {
            return at + 4;
        }
        // A dot-stuffed line, so the search goes on from the next byte.
        ++at;
    }
}

std::string markAsSpam(std::string_view reply, std::size_t statusLineEnd) {
    const bool crLf = statusLineEnd >= 2 && reply.substr(statusLineEnd - 2, 2) == "\r\n";
    // When the status line ends in a bare LF, the header loses its last two bytes and gets a bare
    // LF in their place.
    const auto header = crLf ? kSpamHeader : kSpamHeader.substr(0, kSpamHeader.size() - 2);
    std::string marked;
    marked.reserve(reply.size() + kSpamHeader.size());
    marked.append(reply.substr(0, statusLineEnd));
    marked.append(header);
    if (!crLf) {
        marked.push_back('\n');
    }
    marked.append(reply.substr(statusLineEnd));
    return marked;
}

bool hasBareLineFeed(std::string_view bytes) {
    for (auto at = bytes.find('\n'); at != std::string_view::npos; at = bytes.find('\n', at + 1)) {
        if (at == 0 || bytes[at - 1] != '\r') {
            return true;
        }
    }
    return false;
}

std::string withCrLf(std::string_view bytes) {
    std::string out;
    // Reserves one extra byte per 32 as a guess for the inserted CRs.
    out.reserve(bytes.size() + bytes.size() / 32);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) {
            out.push_back('\r');
        }
        out.push_back(bytes[i]);
    }
    return out;
}

std::string verbOf(std::string_view commandLine) {
    // Without a separator, the whole line is the verb.
    const auto end = commandLine.find_first_of(" \r\n");
    std::string verb(commandLine.substr(0, end));
    std::transform(verb.begin(), verb.end(), verb.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return verb;
}

bool hasMultiLineReply(std::string_view commandLine) {
    const auto verb = verbOf(commandLine);
    if (verb == "RETR" || verb == "TOP" || verb == "CAPA") {
        return true;
    }
    if (verb == "LIST" || verb == "UIDL") {
        // Only without an argument: "LIST 3" answers one line.
        const auto rest = commandLine.substr(verb.size());
        return rest.find_first_not_of(" \r\n") == std::string_view::npos;
    }
    return false;
}

}  // namespace interceptor::pop3
