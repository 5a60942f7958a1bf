#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace interceptor {

/// Helpers over the bytes of one POP3 reply as it travels on the wire: a status line ending in CR LF,
/// for multi-line replies a dot-stuffed body and the terminator CR LF "." CR LF. Some servers end their
/// lines with a bare LF instead; e-mail programs take that, so these helpers take it too.
namespace pop3 {

inline constexpr std::string_view kSpamHeader = "X-Yarrow-Classification: spam\r\n";

/// Whether the reply's status line is positive ("+OK", case-sensitive as servers send it).
bool isPositive(std::string_view statusLine);

/// Index just past the terminator of the multi-line reply in `reply`, or npos when it has not arrived.
/// The terminator is a line holding only "." after a line end, each line end CR LF or a bare LF.
/// `statusLineEnd` is the index just past the status line's line end; the search may start `from` there
/// on (the terminator's own line end may be the status line's, as in the empty message "+OK\r\n.\r\n").
std::size_t findTerminator(std::string_view reply, std::size_t statusLineEnd, std::size_t from);

/// The reply with the spam header added as the first line of the message's header block, right
/// after the status line, ending as the status line ends (CR LF or bare LF). The header starts with
/// no dot, so the reply stays validly dot-stuffed.
std::string markAsSpam(std::string_view reply, std::size_t statusLineEnd);

/// Whether some line of `bytes` ends in a bare LF rather than CR LF.
bool hasBareLineFeed(std::string_view bytes);

/// `bytes` with every bare LF made CR LF: the form in which the application reads a retrieval.
std::string withCrLf(std::string_view bytes);

/// The verb of a client command line, upper-cased ("retr 1\r\n" gives "RETR").
std::string verbOf(std::string_view commandLine);

/// Whether a positive reply to this command carries a multi-line body.
bool hasMultiLineReply(std::string_view commandLine);

}  // namespace pop3
}  // namespace interceptor
