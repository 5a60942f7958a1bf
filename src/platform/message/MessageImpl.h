#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/message/Message.h"
#include "support/io/Bytes.h"

namespace windows::com::message {

class HeaderText;

/// Message over a MIME parser (GMime). The raw bytes are parsed once, at construction, into a tree
/// that this object owns; setters and the attachment operations change that tree, and getStream
/// writes it back out. A leading mbox "From " line, as mail exported to a file often has, is skipped.
/// Bytes that do not start with a header block (an empty file, plain text) read as a message without
/// header fields whose text body is those bytes: any file of the training folder can be listed.
///
/// Which parts count as attachments: a part whose Content-Disposition is "attachment"; the parts of a
/// multipart/mixed (or any multipart other than alternative and related) after its first; and a first
/// part that is neither text nor multipart. Parts of multipart/alternative and multipart/related
/// (inline images) are body parts. An attached message/rfc822 is one part: its own parts are not walked.
///
/// The walks over the parsed tree (parts, attachments, texts, raw headers) are MimeTree's; the header
/// block read without the parser is HeaderBlock's and HeaderFields'. The MIME library is initialised on
/// first use. One object is used on one thread at a time.
class MessageImpl : public Message {
  public:
    /// How much of the message the constructor parses. Every operation gives the same result either way.
    enum class Parsing {
        /// All of it.
        kWhole,
        /// Only the header block (HeaderBlock), which is all that the header fields (To, From, Subject,
        /// Sender, Reply-To, the sent date) need; the rest on the first operation that needs it. That is
        /// any body or attachment operation, setSubject, getStream, and a header field of a multipart
        /// message with 8-bit text, which is decoded in the charset of the first text part as a fallback.
        /// Keeps a copy of the bytes until then. Listing many messages by their fields costs a fraction of
        /// whole parses this way.
        kHeadersFirst,
    };

    /// Parses the whole message.
    explicit MessageImpl(std::string_view raw);
    explicit MessageImpl(const io::filesystem::Bytes& raw);
    MessageImpl(std::string_view raw, Parsing parsing);
    MessageImpl(const io::filesystem::Bytes& raw, Parsing parsing);
    ~MessageImpl() override;
    MessageImpl(const MessageImpl&) = delete;
    MessageImpl& operator=(const MessageImpl&) = delete;

    std::wstring getTo() const override;
    std::wstring getFrom() const override;
    std::wstring getSubject() const override;
    std::wstring getSender() const override;
    double getSentOn() const override;
    std::wstring getReplyTo() const override;
    std::wstring getTextBody() const override;
    std::wstring getHTMLBody() const override;
    void setSubject(const std::wstring& subject) override;
    std::vector<std::wstring> getAttachmentNames() const override;
    void removeAttachments() override;
    void emptyAttachments() override;
    std::vector<std::wstring> getBase64PartNames() const override;
    void emptyBase64Parts() override;
    io::filesystem::Bytes getStream() const override;
    void setAutoGenerateTextBody(bool on) override;
    std::vector<Attachment> getAttachments() const override;

    static constexpr std::string_view kCreateFailed =
        "An unknown exception occured when trying to create a message.\n";
    static constexpr std::string_view kOpenFailed =
        "An exception occured when trying to set the message to the IStream.\n";
    static constexpr std::string_view kToFailed = "Couldn't get the 'To' field of the e-mail.";
    static constexpr std::string_view kFromFailed = "Couldn't get the 'From' field of the e-mail.";
    static constexpr std::string_view kSubjectFailed = "Couldn't get the 'Subject' field of the e-mail.";
    static constexpr std::string_view kSenderFailed = "Couldn't get the 'Sender' field of the e-mail.";
    static constexpr std::string_view kSentOnFailed = "Couldn't get the 'SentOn' field of the e-mail.";
    static constexpr std::string_view kReplyToFailed = "Couldn't get the 'ReplyTo' field of the e-mail.";
    static constexpr std::string_view kTextBodyFailed = "Couldn't get the body as text of the e-mail.";
    static constexpr std::string_view kHTMLBodyFailed = "Couldn't get the body as HTML from the e-mail.";
    static constexpr std::string_view kSetSubjectFailed = "Couldn't set the 'Subject' field of the e-mail.";
    static constexpr std::string_view kAttachmentNamesFailed =
        "An com exception occured while getting message attachment names.\n";
    static constexpr std::string_view kRemoveAttachmentsFailed =
        "An exception occured when trying to get the attachments for removal.\n";
    static constexpr std::string_view kEmptyAttachmentsFailed =
        "An unknown exception occured when trying to trying to empty content in a message.\n";
    static constexpr std::string_view kBase64NamesFailed =
        "An exception occured when trying to retreive the filename of base64 parts in a message.\n";
    static constexpr std::string_view kEmptyBase64Failed =
        "An error occured when trying to empty a message body part.\n";
    static constexpr std::string_view kStreamFailed =
        "An unknown exception occured when trying to trying to get a message stream.\n";
    static constexpr std::string_view kAutoGenerateFailed =
        "Couldn't set the message to autogenerate text.\n";
    static constexpr std::string_view kAttachmentsFailed =
        "An unknown exception occured when trying to trying to get attachments.\n";
    /// The reason given after kSentOnFailed.
    static constexpr std::string_view kNoDate = "The message has no Date header that can be read as a date.";

  private:
    struct Tree;

    /// Parses the rest of a message read kHeadersFirst; nothing once the whole message is parsed.
    /// Failures raise the constructor's text.
    void _complete() const;
    /// The decoder for the raw values of one header field.
    const HeaderText& _decoder(std::span<const std::string> values) const;
    /// The unfolded values of every header field called `name`.
    std::vector<std::string> _values(const char* name) const;
    std::wstring _addressField(const char* name) const;

    std::unique_ptr<Tree> _tree;
    bool _autoGenerateTextBody = false;
};

}  // namespace windows::com::message
