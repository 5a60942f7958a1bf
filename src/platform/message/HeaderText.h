#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace windows::com::message {

/// Decodes the values of one message's header fields into UTF-8: encoded words (RFC 2047), and 8-bit
/// text without a charset label, which is tried as UTF-8, then in the charset of the message's own
/// text, then as windows-1252. Values come unfolded; the result never fails to be valid UTF-8.
class HeaderText {
  public:
    /// `textCharset`: the charset of the message's first text part, or empty.
    explicit HeaderText(const std::string& textCharset);
    ~HeaderText();
    HeaderText(const HeaderText&) = delete;
    HeaderText& operator=(const HeaderText&) = delete;

    /// An unstructured field such as Subject.
    std::string text(const std::string& raw) const;

    /// An address field: each mailbox as "\"Display Name\" <address>" (the name always quoted, '"' and
    /// '\' escaped with '\'), or the bare address when it has no name; groups as "Name: members;"; all
    /// joined with ", ". A value the address parser cannot read comes back as its decoded text.
    std::string addresses(const std::string& raw) const;

    /// Whether the decoded value of `raw` can depend on the text charset given at construction. Only
    /// 8-bit bytes, written raw or inside an encoded word, are ever tried in it: ASCII without encoded
    /// words decodes the same whatever the message's text is.
    static bool dependsOnTextCharset(std::string_view raw);

    /// A type, disposition, encoding or charset name as compared: surrounding blanks removed, ASCII
    /// letters in lower case; empty for null.
    static std::string comparable(const char* text);

    /// A field's raw value as the decoders take it: folds undone, surrounding blanks removed.
    static std::string unfold(const std::string& raw);

  private:
    struct Options;
    std::unique_ptr<Options> _options;
};

}  // namespace windows::com::message
