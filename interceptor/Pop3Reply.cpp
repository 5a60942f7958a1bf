#include "interceptor/Pop3Reply.h"

#include <algorithm>
#include <cctype>

namespace interceptor::pop3 {

bool isPositive(std::string_view statusLine) {
    return statusLine.substr(0, 3) == "+OK";
}

std::size_t findTerminator(std::string_view reply, std::size_t statusLineEnd, std::size_t from) {
    constexpr std::string_view kTerminator = "\r\n.\r\n";
    const std::size_t earliest = statusLineEnd >= 2 ? statusLineEnd - 2 : 0;
    const std::size_t start = std::max(earliest, from >= kTerminator.size() ? from - kTerminator.size() : 0);
    const auto found = reply.find(kTerminator, start);
    return found == std::string_view::npos ? std::string_view::npos : found + kTerminator.size();
}

std::string markAsSpam(std::string_view reply, std::size_t statusLineEnd) {
    std::string marked;
    marked.reserve(reply.size() + kSpamHeader.size());
    marked.append(reply.substr(0, statusLineEnd));
    marked.append(kSpamHeader);
    marked.append(reply.substr(statusLineEnd));
    return marked;
}

std::string verbOf(std::string_view commandLine) {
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
