#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/io/Bytes.h"

namespace windows::com::message {

/// One attachment: its file name (empty when it has none) and its decoded content.
using Attachment = std::pair<std::wstring, io::filesystem::Bytes>;

/// Read access to the MIME fields of one message: header fields, bodies, attachment names and the
/// body-part tree. Texts are decoded (encoded words, transfer encodings, charsets) and returned as wide
/// text; a field the message does not have is the empty text. Every failure is a
/// exceptions::MessageException whose text starts with the operation's own sentence.
///
/// Objects are used on one thread at a time.
class Message {
  public:
    virtual ~Message();

    /// The address fields: each mailbox as "\"Display Name\" <address>", or the bare address when it has
    /// no name, joined with ", "; groups as "Name: members;".
    virtual std::wstring getTo() const = 0;
    virtual std::wstring getFrom() const = 0;
    virtual std::wstring getSubject() const = 0;
    virtual std::wstring getSender() const = 0;
    /// The Date header as an OLE automation date in the local time zone (see OleDate). Raises when the
    /// message has no Date header or it cannot be read as a date.
    virtual double getSentOn() const = 0;
    virtual std::wstring getReplyTo() const = 0;
    /// The first text/plain body that is not an attachment. Without one, and with the automatic text
    /// body switched on, the text of the HTML body; else the empty text.
    virtual std::wstring getTextBody() const = 0;
    /// The first text/html body that is not an attachment, as HTML source.
    virtual std::wstring getHTMLBody() const = 0;
    virtual void setSubject(const std::wstring& subject) = 0;
    /// The non-empty file names of the attachments, in message order.
    virtual std::vector<std::wstring> getAttachmentNames() const = 0;
    virtual void removeAttachments() = 0;
    /// Empties the content of every attachment that is not itself a multipart container.
    virtual void emptyAttachments() = 0;
    /// The non-empty file names of every base64-encoded part of the body-part tree, attachment or not,
    /// children before their parent.
    virtual std::vector<std::wstring> getBase64PartNames() const = 0;
    virtual void emptyBase64Parts() = 0;
    /// The whole message as bytes, with the changes made through this object.
    virtual io::filesystem::Bytes getStream() const = 0;
    /// Off at first.
    virtual void setAutoGenerateTextBody(bool on) = 0;
    virtual std::vector<Attachment> getAttachments() const = 0;
};

}  // namespace windows::com::message
