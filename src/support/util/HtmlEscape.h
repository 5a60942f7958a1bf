#pragma once

#include <string>
#include <string_view>

namespace util {

/// `text` as HTML text: &, <, >, " and ' become character references, so that text from outside the
/// program (a log line, a file name, a message) can stand inside the program's own HTML, in an element
/// or an attribute value, without becoming markup. Bytes are otherwise kept as they are.
std::string escapeHtml(std::string_view text);

}  // namespace util
