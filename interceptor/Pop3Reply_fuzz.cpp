// Feeds arbitrary server replies, arriving in arbitrary pieces, to the proxy's reply scanning. The first
// input byte gives the size of the pieces (1 to 256 bytes), the rest is the reply; its status line ends at
// the first LF, as the proxy reads it.
//
// The end found while the reply arrives piece by piece, each search starting where the previous one
// stopped (as ProxySession does), is the end found in the whole reply. A reply marked as spam ends at
// the same terminator, moved by the header's size, and holds the reply's bytes around the header.
// Command verbs are classified without reading outside the command.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "interceptor/Pop3Reply.h"

namespace {

namespace pop3 = interceptor::pop3;
constexpr auto npos = std::string_view::npos;

std::size_t findWhileArriving(std::string_view reply, std::size_t statusEnd, std::size_t piece) {
    std::size_t scanned = 0;
    for (std::size_t arrived = statusEnd;; arrived += piece) {
        arrived = std::min(arrived, reply.size());
        const auto end = pop3::findTerminator(reply.substr(0, arrived), statusEnd, scanned);
        if (end != npos || arrived == reply.size()) {
            return end;
        }
        scanned = arrived;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::size_t piece = std::size_t{data[0]} + 1;
    const std::string_view reply(reinterpret_cast<const char*>(data) + 1, size - 1);

    // The reply also plays a command line: only its first line is one.
    const std::string_view command =
        reply.substr(0, reply.find('\n') == npos ? reply.size() : reply.find('\n') + 1);
    const std::string verb = pop3::verbOf(command);
    if (verb.size() > command.size()) {
        std::abort();
    }
    pop3::hasMultiLineReply(command);

    const auto lineEnd = reply.find('\n');
    if (lineEnd == npos) {
        return 0;
    }
    const std::size_t statusEnd = lineEnd + 1;
    const std::size_t whole = pop3::findTerminator(reply, statusEnd, 0);
    if (findWhileArriving(reply, statusEnd, piece) != whole) {
        std::abort();
    }
    if (whole == npos) {
        return 0;
    }
    // The terminator is a line holding only "." (ended by CR LF or a bare LF) after a line end: of the
    // body, or of the status line itself for an empty message.
    const bool crLfDot = whole >= statusEnd + 3 && reply.substr(whole - 4, 4) == "\n.\r\n";
    const bool lfDot = whole >= statusEnd + 2 && reply.substr(whole - 3, 3) == "\n.\n";
    if (!crLfDot && !lfDot) {
        std::abort();
    }
    // Marked as spam: the header right after the status line, ending as the status line ends, and the
    // reply's bytes around it; the marked reply ends at the same terminator, moved by the header.
    const std::string_view complete = reply.substr(0, whole);
    const std::string marked = pop3::markAsSpam(complete, statusEnd);
    const bool statusCrLf = complete.substr(0, statusEnd).ends_with("\r\n");
    const std::string header =
        statusCrLf ? std::string(pop3::kSpamHeader)
                   : std::string(pop3::kSpamHeader.substr(0, pop3::kSpamHeader.size() - 2)) + "\n";
    if (marked.size() != complete.size() + header.size() ||
        std::string_view(marked).substr(0, statusEnd) != complete.substr(0, statusEnd) ||
        std::string_view(marked).substr(statusEnd, header.size()) != header ||
        std::string_view(marked).substr(statusEnd + header.size()) != complete.substr(statusEnd) ||
        pop3::findTerminator(marked, statusEnd, 0) != marked.size()) {
        std::abort();
    }
    return 0;
}
