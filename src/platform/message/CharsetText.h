#pragma once

#include <string>
#include <string_view>

namespace windows::com::message {

/// Turns the text of a message into valid UTF-8 (the user's locale on Linux) and wide text. Real mail
/// names charsets wrongly or not at all, so no conversion ever fails: bytes that cannot be decoded
/// become U+FFFD and the rest of the text is kept.
class CharsetText {
  public:
    /// `bytes` in the MIME charset `charset`. Without a charset, with "us-ascii" or with "utf-8", valid
    /// UTF-8 sequences are kept and every other byte is read as windows-1252 (the usual mislabelling);
    /// "iso-8859-1" is read as its superset windows-1252; an unknown charset is treated as no charset.
    static std::string toUtf8(std::string_view bytes, std::string_view charset);

    /// UTF-8 to wide text; bytes that are not UTF-8 are read as windows-1252.
    static std::wstring toWide(std::string_view utf8);

    /// Wide text to UTF-8; values that are no Unicode scalar become U+FFFD.
    static std::string fromWide(std::wstring_view text);

    /// Appends one code point as UTF-8; surrogates and values past U+10FFFF become U+FFFD.
    static void appendCodePoint(std::string& out, char32_t c);
};

}  // namespace windows::com::message
