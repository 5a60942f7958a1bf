#pragma once

#include <cstddef>
#include <string_view>

namespace brindle::yarrowspam {

/// Recognises the status line that opens a POP3 server reply, as the interceptor hands replies over.
class PopCommand {
  public:
    /// The reply's status line is looked for in this many first bytes at most.
    static constexpr std::size_t kStatusLineWindow = 512;
    static constexpr std::size_t kNoStatusLine = static_cast<std::size_t>(-1);

    /// Where the reply's content starts: right after the first CR LF, when the reply begins with exactly
    /// `keyword` (case-sensitive) and a CR LF lies within its first kStatusLineWindow bytes; otherwise
    /// kNoStatusLine. Reads nothing beyond those first bytes.
    static std::size_t contentStart(std::string_view reply, std::string_view keyword);
};

}  // namespace brindle::yarrowspam
