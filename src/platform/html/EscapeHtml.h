#pragma once

#include <string>
#include <string_view>

namespace windows::html {

/// Text as HTML that shows it literally, in element content and in quoted attribute values:
/// & < > " ' become character references. Bytes are kept as they are otherwise.
std::string escapeHtml(std::string_view text);

}  // namespace windows::html
