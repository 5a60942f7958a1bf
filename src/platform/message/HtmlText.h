#pragma once

#include <string>
#include <string_view>

namespace windows::com::message {

/// The readable text of an HTML body, for messages that have no text body of their own: tags dropped,
/// script, style and head content left out, block elements on lines of their own, character
/// references decoded, white space collapsed as a browser does (kept inside <pre>). Input and output
/// are UTF-8. Tolerates any byte sequence; unclosed tags and comments end the text.
class HtmlText {
  public:
    static std::string toText(std::string_view html);
};

}  // namespace windows::com::message
