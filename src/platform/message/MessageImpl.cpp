/*
 * Implements Message on top of a GMime message tree, with an optional cheaper start. With
 * kHeadersFirst, the constructor reads only a reduced header block, either into HeaderFields
 * without the parser or into a GMime message built from that block, and keeps the bytes in
 * Tree::unparsed. Header getters fetch values through _values and decode them with the HeaderText
 * chosen by _decoder. That choice forces a whole parse only when a value depends on the charset of
 * a multipart body. Body, name, change and stream operations call _complete first, which replaces
 * the partial state with a full parse; every public operation runs inside guarded.
 */
#include "platform/message/MessageImpl.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <span>

#include "platform/GObjectPtr.h"
#include "platform/message/CharsetText.h"
#include "platform/message/HeaderBlock.h"
#include "platform/message/HeaderFields.h"
#include "platform/message/HeaderText.h"
#include "platform/message/HtmlText.h"
#include "platform/message/MimeTree.h"
#include "platform/message/OleDate.h"
#include "support/exceptions/Exceptions.h"
#include "support/util/FixedStream.h"

namespace windows::com::message {
namespace {

using exceptions::MessageException;

using windows::glib::GObjectPtr;

// The exception text is the operation's text followed directly by the reason, so a caller that
// wants a line break puts it in the reason, as getSentOn does.
[[noreturn]] void fail(std::string_view text, std::string_view reason) {
    util::FixedStream<4096> message;
    message << text << reason;
    throw MessageException(message.view());
}

// Runs a slot's body; failures other than our own become the slot's MessageException.
template <typename Body>
auto guarded(std::string_view text, Body body) -> decltype(body()) {
    // MessageExceptions from the body, such as getSentOn's own, pass unchanged. std::bad_alloc
    // gets a fixed reason, and any other std::exception keeps its what() text after the slot's
    // text. Exceptions of other types propagate as they are.
    try {
        return body();
    } catch (const MessageException&) {
        throw;
    } catch (const std::bad_alloc&) {
        fail(text, "Out of memory.");
    } catch (const std::exception& error) {
        fail(text, error.what());
    }
}

std::string_view skipMboxFromLine(std::string_view raw) {
    // Drops an mbox "From " separator line: "From a@b Mon\nSubject: x" becomes "Subject: x", and a
    // "From " line with no newline leaves nothing.
    if (raw.substr(0, 5) != "From ") {
        return raw;
    }
    const std::size_t end = raw.find('\n');
    return end == std::string_view::npos ? std::string_view() : raw.substr(end + 1);
}

// An address field: every header of that name, formatted and joined.
std::wstring addressText(const std::vector<std::string>& values, const HeaderText& decoder) {
    std::string text;
    for (const std::string& raw : values) {
        const std::string addresses = decoder.addresses(raw);
        // Fields that format to nothing are skipped, so values giving "a", "" and "b" join as "a,
        // b" with no empty entries.
        if (!addresses.empty()) {
            text += text.empty() ? "" : ", ";
            text += addresses;
        }
    }
    return CharsetText::toWide(text);
}

// What the header fields read kHeadersFirst and the charset of a single part's text depend on.
constexpr std::string_view kHeaderFirstFields[] = {
    "From", "To", "Subject", "Date", "Sender", "Reply-To", "Content-Type", "Content-Disposition"};

}  // namespace

// After construction at least one of `message` and `fields` is set, and `unparsed` is set exactly
// while the whole message is not yet parsed.
struct MessageImpl::Tree {
    // Null while `fields` alone holds the header block.
    GObjectPtr<GMimeMessage> message;
    /// The bytes (mbox line skipped) while only their header block is read.
    std::optional<std::string> unparsed;
    /// The header block's fields when they could be read without the parser; `message` is null then.
    std::optional<HeaderFields> fields;
    /// Decodes with the charset of the first text part of the whole message.
    std::unique_ptr<HeaderText> header;
    /// Decodes fields that do not depend on that charset (HeaderText::dependsOnTextCharset) before the
    /// body of a multipart message is parsed.
    std::unique_ptr<HeaderText> plainHeader;
};

Message::~Message() = default;

MessageImpl::MessageImpl(const io::filesystem::Bytes& raw)
    : MessageImpl(std::string_view(raw.data(), raw.size()), Parsing::kWhole) {}

MessageImpl::MessageImpl(std::string_view raw) : MessageImpl(raw, Parsing::kWhole) {}

MessageImpl::MessageImpl(const io::filesystem::Bytes& raw, Parsing parsing)
    : MessageImpl(std::string_view(raw.data(), raw.size()), parsing) {}

MessageImpl::MessageImpl(std::string_view raw, Parsing parsing) : _tree(std::make_unique<Tree>()) {
    try {
        const std::string_view content = skipMboxFromLine(raw);
        // kWhole skips this branch by using size 0. With kHeadersFirst, the partial path is taken
        // only when a header block is found and something follows it; otherwise all the bytes are
        // parsed at once.
        const std::size_t headerSize = parsing == Parsing::kHeadersFirst ? HeaderBlock::size(content) : 0;
        if (headerSize != 0 && headerSize < content.size()) {
            // Messages carry dozens of trace and list fields, and the parser makes an object of each.
            const std::string_view block = content.substr(0, headerSize);
            // Only the fields in kHeaderFirstFields are kept. If selecting fails, the parser gets
            // the whole block; if HeaderFields cannot read the selection, the parser gets the
            // selection.
            const std::optional<std::string> selected = HeaderBlock::select(block, kHeaderFirstFields);
            if (selected) {
                _tree->fields = HeaderFields::read(*selected);
            }
            if (!_tree->fields) {
                _tree->message.reset(
                    MimeTree::constructMessage(selected ? std::string_view(*selected) : block));
            }
            // Bytes that start with no header block make a headerless message of all of them, below.
            if (_tree->fields || _tree->message) {
                _tree->unparsed.emplace(content);
            }
        }
        // Reached for kWhole, and for kHeadersFirst when neither partial reading succeeded. The
        // whole parse also fixes the decoder's charset from the message's first text part.
        if (!_tree->fields && !_tree->message) {
            _tree->message.reset(MimeTree::parseMessage(content));
            _tree->header = std::make_unique<HeaderText>(MimeTree::textCharset(_tree->message.get()));
        }
    } catch (const std::exception& error) {
        // Errors while reading become a kCreateFailed MessageException; bytes that yield no
        // message at all give kOpenFailed below.
        fail(kCreateFailed, error.what());
    }
    if (!_tree->fields && !_tree->message) {
        fail(kOpenFailed, "The bytes could not be read as a MIME message.");
    }
}

MessageImpl::~MessageImpl() = default;

void MessageImpl::_complete() const {
    if (!_tree->unparsed) {
        return;
    }
    try {
        // The full parse and its decoder are built into locals and assigned only when both
        // succeed. A failure therefore leaves the header-only state usable, and a later call tries
        // again.
        GObjectPtr<GMimeMessage> whole(MimeTree::parseMessage(*_tree->unparsed));
        auto header = std::make_unique<HeaderText>(MimeTree::textCharset(whole.get()));
        _tree->message = std::move(whole);
        _tree->header = std::move(header);
        // Clearing `unparsed` makes later calls return at once, and clearing `fields` makes
        // _values read from the parsed tree from now on.
        _tree->unparsed.reset();
        _tree->fields.reset();
    } catch (const std::exception& error) {
        fail(kCreateFailed, error.what());
    }
}

const HeaderText& MessageImpl::_decoder(std::span<const std::string> values) const {
    if (_tree->header) {
        return *_tree->header;
    }
    // Only the header block is read. A single part's charset is in that block; a multipart's first
    // text part is in the body, which only a field that depends on its charset has to wait for.
    const bool multipart = _tree->fields
                               ? _tree->fields->multipart()
                               : GMIME_IS_MULTIPART(g_mime_message_get_mime_part(_tree->message.get()));
    // A single part's charset comes from the header block itself, so this decoder is final and is
    // cached as `header`, which later calls return directly.
    if (!multipart) {
        _tree->header = std::make_unique<HeaderText>(
            _tree->fields ? _tree->fields->textCharset() : MimeTree::textCharset(_tree->message.get()));
        return *_tree->header;
    }
    // A multipart whose values need no text charset gets the cached charset-less `plainHeader`, so
    // such fields are read without parsing the body. Only a charset-dependent value forces
    // _complete.
    if (std::none_of(values.begin(), values.end(), HeaderText::dependsOnTextCharset)) {
        if (!_tree->plainHeader) {
            _tree->plainHeader = std::make_unique<HeaderText>("");
        }
        return *_tree->plainHeader;
    }
    _complete();
    return *_tree->header;
}

std::vector<std::string> MessageImpl::_values(const char* name) const {
    // Before _complete the values come from the read header block or from the partial tree built
    // from it; afterwards they come from the full tree.
    return _tree->fields ? _tree->fields->values(name) : MimeTree::rawHeaders(_tree->message.get(), name);
}

std::wstring MessageImpl::_addressField(const char* name) const {
    const std::vector<std::string> values = _values(name);
    // Every value of the field takes part in choosing the decoder, so one charset-dependent value
    // is enough to trigger a full parse.
    return addressText(values, _decoder(values));
}

std::wstring MessageImpl::getTo() const {
    return guarded(kToFailed, [&] { return _addressField("To"); });
}

std::wstring MessageImpl::getFrom() const {
    return guarded(kFromFailed, [&] { return _addressField("From"); });
}

std::wstring MessageImpl::getSubject() const {
    return guarded(kSubjectFailed, [&] {
        const std::vector<std::string> subjects = _values("Subject");
        if (subjects.empty()) {
            return std::wstring();
        }
        // Only the first Subject is read, and only it chooses the decoder, so a repeated Subject
        // field cannot force a full parse.
        return CharsetText::toWide(_decoder(std::span(subjects).first(1)).text(subjects[0]));
    });
}

std::wstring MessageImpl::getSender() const {
    return guarded(kSenderFailed, [&] { return _addressField("Sender"); });
}

double MessageImpl::getSentOn() const {
    return guarded(kSentOnFailed, [&] {
        // With only HeaderFields read, the date comes from them, and a missing or unreadable date
        // raises the same text as the tree path below.
        if (_tree->fields) {
            const std::optional<double> sentOn = _tree->fields->sentOn();
            if (!sentOn) {
                fail(kSentOnFailed, std::string("\n").append(kNoDate));
            }
            return *sentOn;
        }
        GDateTime* sent = g_mime_message_get_date(_tree->message.get());
        if (sent == nullptr) {
            fail(kSentOnFailed, std::string("\n").append(kNoDate));
        }
        // The date is converted to the local time zone. The local copy is released before the OLE
        // date is built from its calendar fields.
        GDateTime* local = g_date_time_to_local(sent);
        if (local == nullptr) {
            fail(kSentOnFailed, std::string("\n").append(kNoDate));
        }
        const OleDate::Civil civil{g_date_time_get_year(local),         g_date_time_get_month(local),
                                   g_date_time_get_day_of_month(local), g_date_time_get_hour(local),
                                   g_date_time_get_minute(local),       g_date_time_get_second(local)};
        g_date_time_unref(local);
        return OleDate::fromCivil(civil);
    });
}

std::wstring MessageImpl::getReplyTo() const {
    return guarded(kReplyToFailed, [&] { return _addressField("Reply-To"); });
}

std::wstring MessageImpl::getTextBody() const {
    return guarded(kTextBodyFailed, [&] {
        // Bodies exist only after a full parse, which is why this and each later operation call
        // _complete first.
        _complete();
        std::optional<std::string> text = MimeTree::bodyText(_tree->message.get(), "plain");
        // A text/plain part is used even when it is empty. Only when there is none, and the
        // automatic body is on, does the HTML body's text take its place, or "" when there is no
        // HTML body either.
        if (!text && _autoGenerateTextBody) {
            const std::optional<std::string> html = MimeTree::bodyText(_tree->message.get(), "html");
            text = html ? HtmlText::toText(*html) : "";
        }
        return CharsetText::toWide(text.value_or(""));
    });
}

std::wstring MessageImpl::getHTMLBody() const {
    return guarded(kHTMLBodyFailed, [&] {
        _complete();
        return CharsetText::toWide(MimeTree::bodyText(_tree->message.get(), "html").value_or(""));
    });
}

void MessageImpl::setSubject(const std::wstring& subject) {
    guarded(kSetSubjectFailed, [&] {
        _complete();
        g_mime_message_set_subject(_tree->message.get(), CharsetText::fromWide(subject).c_str(), nullptr);
    });
}

std::vector<std::wstring> MessageImpl::getAttachmentNames() const {
    return guarded(kAttachmentNamesFailed, [&] {
        _complete();
        std::vector<std::wstring> names;
        for (const MimeTree::Part& part : MimeTree::partsOf(_tree->message.get())) {
            const std::string name = part.attachment ? MimeTree::fileName(part.object) : "";
            if (!name.empty()) {
                names.push_back(CharsetText::toWide(name));
            }
        }
        return names;
    });
}

void MessageImpl::removeAttachments() {
    guarded(kRemoveAttachmentsFailed, [&] {
        _complete();
        for (const MimeTree::Part& part : MimeTree::partsOf(_tree->message.get())) {
            if (!part.attachment) {
                continue;
            }
            // An attachment inside a multipart is detached from its parent. An attachment that is
            // the message's top part is replaced by a new empty text part.
            if (part.parent != nullptr) {
                g_mime_multipart_remove(GMIME_MULTIPART(part.parent), part.object);
            } else {
                GObjectPtr<GMimeTextPart> empty(g_mime_text_part_new());
                g_mime_message_set_mime_part(_tree->message.get(), GMIME_OBJECT(empty.get()));
            }
        }
    });
}

void MessageImpl::emptyAttachments() {
    guarded(kEmptyAttachmentsFailed, [&] {
        _complete();
        for (const MimeTree::Part& part : MimeTree::partsOf(_tree->message.get())) {
            if (part.attachment && !MimeTree::isContainerType(part.object)) {
                MimeTree::emptyPart(part.object);
            }
        }
    });
}

std::vector<std::wstring> MessageImpl::getBase64PartNames() const {
    return guarded(kBase64NamesFailed, [&] {
        _complete();
        std::vector<std::wstring> names;
        GMimeObject* root = g_mime_message_get_mime_part(_tree->message.get());
        if (root != nullptr) {
            // Post-order visits children before their parent, which gives the name order the
            // interface promises. Parts without a file name are left out.
            MimeTree::walkPostOrder(root, [&](GMimeObject* object) {
                const std::string name = MimeTree::isBase64(object) ? MimeTree::fileName(object) : "";
                if (!name.empty()) {
                    names.push_back(CharsetText::toWide(name));
                }
            });
        }
        return names;
    });
}

void MessageImpl::emptyBase64Parts() {
    guarded(kEmptyBase64Failed, [&] {
        _complete();
        GMimeObject* root = g_mime_message_get_mime_part(_tree->message.get());
        if (root != nullptr) {
            MimeTree::walkPostOrder(root, [](GMimeObject* object) {
                // GMIME_IS_PART limits emptying to leaf parts, so containers are walked through
                // but never emptied.
                if (GMIME_IS_PART(object) && MimeTree::isBase64(object)) {
                    MimeTree::emptyPart(object);
                }
            });
        }
    });
}

io::filesystem::Bytes MessageImpl::getStream() const {
    return guarded(kStreamFailed, [&] {
        _complete();
        // Thanks to _complete, the written bytes are the whole message, not only its header block.
        return MimeTree::written(GMIME_OBJECT(_tree->message.get()));
    });
}

void MessageImpl::setAutoGenerateTextBody(bool on) {
    // Only stores the flag. getTextBody reads it on each call, so the flag can be switched at any
    // time.
    guarded(kAutoGenerateFailed, [&] { _autoGenerateTextBody = on; });
}

std::vector<Attachment> MessageImpl::getAttachments() const {
    return guarded(kAttachmentsFailed, [&] {
        _complete();
        std::vector<Attachment> attachments;
        for (const MimeTree::Part& part : MimeTree::partsOf(_tree->message.get())) {
            // Unlike getAttachmentNames, attachments without a file name are included here, with
            // an empty name, so the two results can differ in length.
            if (part.attachment) {
                attachments.emplace_back(CharsetText::toWide(MimeTree::fileName(part.object)),
                                         MimeTree::decodedContent(part.object));
            }
        }
        return attachments;
    });
}

}  // namespace windows::com::message
