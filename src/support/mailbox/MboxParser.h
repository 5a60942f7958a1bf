#pragma once

#include <cstdint>
#include <string_view>

#include "support/io/Bytes.h"

namespace util::mailbox {

/// Splits the bytes of an mbox file into its messages (docs/formats/mbox.md).
///
/// A message starts after a "From " separator line that begins the file or follows an empty line and
/// reads like an envelope line (a sender, then a date with a time). The separator and the empty line
/// before the next one are not part of the message. Lines of the form ">From ", ">>From ", … lose one
/// '>' (the quoting mbox writers add). A Content-Length field is used only when it leads exactly to the
/// next separator or to the end of the file; the body is then taken as it stands, unquoted, so that a
/// "From " line in it does not split the message. LF and CR LF line ends are both read; a missing final
/// line end is no error.
///
/// Bytes that do not form a message (text before the first separator, a separator followed by no
/// header field, e.g. binary junk or a truncated tail) are skipped and counted. Messages that the mail
/// program has deleted but not yet removed from the file (Thunderbird: X-Mozilla-Status with the
/// expunged flag 0x0008, until the folder is compacted) are left out and counted apart. Reads the view in
/// place: the caller keeps it alive and unchanged while the parser is used. Any thread; no state but
/// the position.
///
/// The view may be a window of a larger file: `following` then says how many bytes of the file come
/// after it. next() hands over only messages whose end it can tell from the window alone, exactly as
/// a parser of the whole file would; when the next message runs into the window's end it returns
/// false with wantsMore() set, position() at that message's start. The caller then parses a window
/// that starts there (with more bytes after it) in a new parser and adds the counts of both.
class MboxParser {
  public:
    /// Whether bytes start like an mbox file: with a separator line ("From " and an envelope).
    static bool looksLikeMbox(std::string_view bytes);
    /// Whether bytes start like a message: with a header field ("Name: value", printable name).
    static bool looksLikeMessage(std::string_view bytes);

    /// following: bytes of the file after the view; 0 when the view reaches the end of the file.
    explicit MboxParser(std::string_view bytes, std::uint64_t following = 0);

    /// Writes the next message into message (cleared first; its capacity is reused) and returns true,
    /// or returns false at the end of the bytes (or of what the window lets it tell: wantsMore()).
    bool next(io::filesystem::Bytes& message);
    /// Bytes of the view consumed so far.
    std::uint64_t position() const { return _position; }
    /// Stretches of bytes skipped so far because they form no message.
    std::uint64_t skipped() const { return _skipped; }
    /// Messages left out so far because the mail program marked them deleted.
    std::uint64_t deleted() const { return _deleted; }
    /// Whether next() stopped at a message that goes on past the window; the bytes from position() on
    /// are to be parsed again with what follows them.
    bool wantsMore() const { return _wantsMore; }

  private:
    bool _stop(io::filesystem::Bytes& message);

    std::string_view _bytes;
    std::uint64_t _following;
    bool _wantsMore = false;
    std::uint64_t _position = 0;
    std::uint64_t _skipped = 0;
    std::uint64_t _deleted = 0;
};

}  // namespace util::mailbox
