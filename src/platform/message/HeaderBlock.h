#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace windows::com::message {

/// A message's header block: what a reader needs to see for some of the header fields alone.
class HeaderBlock {
  public:
    /// The number of bytes up to and including the first empty line ("\n" or "\r\n" at the start of a
    /// line, the very first line included). The parser ends the header fields there at the latest, so
    /// these bytes give every header field the whole message gives. Without an empty line: all of them.
    static std::size_t size(std::string_view message);

    /// The fields of `block` (a header block as `size` cuts it) whose names are in `names` (compared
    /// without regard to ASCII case), each with its continuation lines, in their order, followed by
    /// the block's empty line. A parser reads these fields from the result as from the whole block.
    /// Nullopt when a line is not plainly a field or a continuation line (no colon, a name with a
    /// blank or a control character, a continuation with nothing to continue) or the block holds a NUL
    /// byte: whether a parser
    /// skips such a line, ends the block there or reads no header at all is its own choice, so only
    /// the whole block is read the same.
    static std::optional<std::string> select(std::string_view block, std::span<const std::string_view> names);
};

}  // namespace windows::com::message
