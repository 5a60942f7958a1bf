#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace interceptor {

/// Helpers over the bytes of one POP3 reply as it travels on the wire: a status line ending in CR LF,
/// for multi-line replies a dot-stuffed body and the terminator CR LF "." CR LF.
namespace pop3 {

inline constexpr std::string_view kSpamHeader = "X-Yarrow-Classification: spam\r\n";

/// Whether the reply's status line is positive ("+OK", case-sensitive as servers send it).
bool isPositive(std::string_view statusLine);

/// Index just past the terminator of the multi-line reply in `reply`, or npos when it has not arrived.
/// `statusLineEnd` is the index just past the status line's CR LF; the search may start `from` there
/// on (the terminator's own CR LF may be the status line's, as in the empty message "+OK\r\n.\r\n").
std::size_t findTerminator(std::string_view reply, std::size_t statusLineEnd, std::size_t from);

/// The reply with the spam header added as the first line of the message's header block, right
/// after the status line. The header starts with no dot, so the reply stays validly dot-stuffed.
std::string markAsSpam(std::string_view reply, std::size_t statusLineEnd);

/// The verb of a client command line, upper-cased ("retr 1\r\n" gives "RETR").
std::string verbOf(std::string_view commandLine);

/// Whether a positive reply to this command carries a multi-line body.
bool hasMultiLineReply(std::string_view commandLine);

}  // namespace pop3
}  // namespace interceptor
