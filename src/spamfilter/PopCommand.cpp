#include "spamfilter/PopCommand.h"

#include <algorithm>

namespace brindle::yarrowspam {

std::size_t PopCommand::contentStart(std::string_view reply, std::string_view keyword) {
    const std::string_view window = reply.substr(0, std::min(reply.size(), kStatusLineWindow));
    if (keyword.empty() || window.substr(0, keyword.size()) != keyword) {
        return kNoStatusLine;
    }
    // From offset 1, as the status-line matcher always searched: a reply cannot start with its CR LF
    // once it has matched a non-empty keyword anyway.
    const std::size_t lineEnd = window.find("\r\n", 1);
    return lineEnd == std::string_view::npos ? kNoStatusLine : lineEnd + 2;
}

}  // namespace brindle::yarrowspam
