#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace windows::com::message {

/// The fields of a plain header block (as HeaderBlock::select gives it), read without building a
/// message object, which costs several times more than reading a few fields. It gives what the MIME
/// parser gives for the same block, and declines (read gives nullopt) what it might read otherwise:
/// a second Date, Content-Type or Content-Disposition field, 8-bit text or an encoded word in one of
/// them, a Content-Type that is not plainly "type/subtype", and RFC 2231 parameters. The MessageImpl
/// read kHeadersFirst uses it. A value; single-threaded.
class HeaderFields {
  public:
    static std::optional<HeaderFields> read(std::string_view block);

    /// The values of every field called `name` (without regard to ASCII case), in order, unfolded and
    /// without surrounding blanks.
    std::vector<std::string> values(std::string_view name) const;
    /// The Date field as an OLE automation date in the local time zone; nullopt without a Date field
    /// that can be read as a date.
    std::optional<double> sentOn() const { return _sentOn; }
    /// Whether the body is multipart: its first text part, whose charset decodes unlabelled 8-bit
    /// header text, is then in the body.
    bool multipart() const { return _multipart; }
    /// Otherwise the charset of the body when it is text and no attachment, in lower case; else empty.
    const std::string& textCharset() const { return _textCharset; }

  private:
    HeaderFields() = default;

    std::vector<std::pair<std::string, std::string>> _fields;  // name, raw value
    std::optional<double> _sentOn;
    bool _multipart = false;
    std::string _textCharset;
};

}  // namespace windows::com::message
