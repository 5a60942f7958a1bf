#include "platform/message/MessageImpl.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <span>

#include "platform/GObjectPtr.h"
#include "platform/message/CharsetText.h"
#include "platform/message/HeaderBlock.h"
#include "platform/message/HeaderFields.h"
#include "platform/message/HeaderText.h"
#include "platform/message/HtmlText.h"
#include "platform/message/MimeLibrary.h"
#include "platform/message/OleDate.h"
#include "support/exceptions/Exceptions.h"
#include "support/util/FixedStream.h"

namespace windows::com::message {
namespace {

using exceptions::MessageException;

using windows::glib::GObjectPtr;

[[noreturn]] void fail(std::string_view text, std::string_view reason) {
    util::FixedStream<4096> message;
    message << text << reason;
    throw MessageException(message.view());
}

// Runs a slot's body; failures other than our own become the slot's MessageException.
template <typename Body>
auto guarded(std::string_view text, Body body) -> decltype(body()) {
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

// Header lines without charset label are read as UTF-8 where valid, else as windows-1252.
GMimeParserOptions* parserOptions() {
    static GMimeParserOptions* const options = [] {
        initializeMimeLibrary();
        GMimeParserOptions* created = g_mime_parser_options_new();
        const char* charsets[] = {"utf-8", "windows-1252", nullptr};
        g_mime_parser_options_set_fallback_charsets(created, charsets);
        return created;
    }();
    return options;
}

std::string_view skipMboxFromLine(std::string_view raw) {
    if (raw.substr(0, 5) != "From ") {
        return raw;
    }
    const std::size_t end = raw.find('\n');
    return end == std::string_view::npos ? std::string_view() : raw.substr(end + 1);
}

bool hasType(GMimeObject* object, const char* type, const char* subtype) {
    GMimeContentType* contentType = g_mime_object_get_content_type(object);
    return contentType != nullptr && g_mime_content_type_is_type(contentType, type, subtype);
}

bool isAttachmentDisposition(GMimeObject* object) {
    return HeaderText::comparable(g_mime_object_get_disposition(object)) == "attachment";
}

// The file name a part declares, decoded: the disposition's "filename", else the type's "name".
std::string fileName(GMimeObject* object) {
    const char* name = g_mime_object_get_content_disposition_parameter(object, "filename");
    if (name == nullptr || *name == '\0') {
        name = g_mime_object_get_content_type_parameter(object, "name");
    }
    return name == nullptr ? "" : CharsetText::toUtf8(name, "utf-8");
}

// One node of the body-part tree: its parent (null for the root) and whether it is an attachment.
struct Part {
    GMimeObject* object;
    GMimeObject* parent;
    bool attachment;
};

// Pre-order list of the parts, with the attachment rule of the class comment. The parts of an
// attachment are not listed: it is handled as a whole.
void listParts(GMimeObject* object, GMimeObject* parent, bool attachment, std::vector<Part>& parts) {
    parts.push_back({object, parent, attachment});
    if (attachment || !GMIME_IS_MULTIPART(object)) {
        return;
    }
    GMimeMultipart* multipart = GMIME_MULTIPART(object);
    const bool bodyContainer =
        hasType(object, "multipart", "alternative") || hasType(object, "multipart", "related");
    const int count = g_mime_multipart_get_count(multipart);
    for (int i = 0; i < count; ++i) {
        GMimeObject* child = g_mime_multipart_get_part(multipart, i);
        bool childAttachment = isAttachmentDisposition(child);
        if (!childAttachment && !bodyContainer && !GMIME_IS_MULTIPART(child)) {
            childAttachment = i > 0 || !hasType(child, "text", "*");
        }
        listParts(child, object, childAttachment, parts);
    }
}

std::vector<Part> partsOf(GMimeMessage* message) {
    std::vector<Part> parts;
    GMimeObject* root = g_mime_message_get_mime_part(message);
    if (root != nullptr) {
        listParts(root, nullptr, isAttachmentDisposition(root), parts);
    }
    return parts;
}

// Children before their parent, every part of the tree, attachment or not.
void walkPostOrder(GMimeObject* object, const std::function<void(GMimeObject*)>& visit) {
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        const int count = g_mime_multipart_get_count(multipart);
        for (int i = 0; i < count; ++i) {
            walkPostOrder(g_mime_multipart_get_part(multipart, i), visit);
        }
    }
    visit(object);
}

io::filesystem::Bytes streamBytes(GMimeStream* stream) {
    GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
    return io::filesystem::Bytes(array->data, array->data + array->len);
}

// A part's content with its transfer encoding undone.
io::filesystem::Bytes decodedContent(GMimeObject* object) {
    GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new());
    if (GMIME_IS_PART(object)) {
        GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(object));
        if (content != nullptr) {
            g_mime_data_wrapper_write_to_stream(content, stream.get());
        }
    } else {
        g_mime_object_write_to_stream(object, nullptr, stream.get());
    }
    return streamBytes(stream.get());
}

// HTML often names its charset only in a <meta> element.
std::string htmlMetaCharset(const io::filesystem::Bytes& html) {
    std::string head(html.data(), std::min<std::size_t>(html.size(), 2048));
    for (char& c : head) {
        c = g_ascii_tolower(c);
    }
    const std::size_t pos = head.find("charset=");
    if (pos == std::string::npos) {
        return "";
    }
    std::size_t start = pos + 8;
    while (start < head.size() && (head[start] == '"' || head[start] == '\'')) {
        ++start;
    }
    std::size_t end = start;
    while (end < head.size() && (g_ascii_isalnum(head[end]) || std::strchr("-_.:", head[end]) != nullptr)) {
        ++end;
    }
    return head.substr(start, end - start);
}

std::string textOf(GMimeObject* object, bool html) {
    const io::filesystem::Bytes content = decodedContent(object);
    const char* declared = g_mime_object_get_content_type_parameter(object, "charset");
    std::string charset = declared != nullptr ? declared : "";
    if (charset.empty() && html) {
        charset = htmlMetaCharset(content);
    }
    return CharsetText::toUtf8(std::string_view(content.data(), content.size()), charset);
}

// The first body part (not an attachment) of the given text subtype, as UTF-8; nullopt without one.
std::optional<std::string> bodyText(GMimeMessage* message, const char* subtype) {
    for (const Part& part : partsOf(message)) {
        if (!part.attachment && GMIME_IS_PART(part.object) && hasType(part.object, "text", subtype)) {
            return textOf(part.object, std::strcmp(subtype, "html") == 0);
        }
    }
    return std::nullopt;
}

// The unfolded raw values of the message's header fields called `name`, in message order.
std::vector<std::string> rawHeaders(GMimeMessage* message, const char* name) {
    std::vector<std::string> values;
    GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(message));
    const int count = headers == nullptr ? 0 : g_mime_header_list_get_count(headers);
    for (int i = 0; i < count; ++i) {
        GMimeHeader* header = g_mime_header_list_get_header_at(headers, i);
        const char* raw = g_mime_header_get_raw_value(header);
        if (raw != nullptr && g_ascii_strcasecmp(g_mime_header_get_name(header), name) == 0) {
            values.push_back(HeaderText::unfold(raw));
        }
    }
    return values;
}

// An address field: every header of that name, formatted and joined.
std::wstring addressText(const std::vector<std::string>& values, const HeaderText& decoder) {
    std::string text;
    for (const std::string& raw : values) {
        const std::string addresses = decoder.addresses(raw);
        if (!addresses.empty()) {
            text += text.empty() ? "" : ", ";
            text += addresses;
        }
    }
    return CharsetText::toWide(text);
}

// The charset of the message's first text part: header text without a label is mostly in it.
std::string textCharset(GMimeMessage* message) {
    for (const Part& part : partsOf(message)) {
        const char* charset = g_mime_object_get_content_type_parameter(part.object, "charset");
        if (!part.attachment && GMIME_IS_PART(part.object) && hasType(part.object, "text", "*") &&
            charset != nullptr) {
            return HeaderText::comparable(charset);
        }
    }
    return "";
}

GMimeDataWrapper* emptyContent() {
    GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new());
    return g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT);
}

void emptyPart(GMimeObject* object) {
    if (GMIME_IS_PART(object)) {
        GObjectPtr<GMimeDataWrapper> content(emptyContent());
        g_mime_part_set_content(GMIME_PART(object), content.get());
    } else if (GMIME_IS_MESSAGE_PART(object)) {
        GObjectPtr<GMimeMessage> empty(g_mime_message_new(FALSE));
        g_mime_message_part_set_message(GMIME_MESSAGE_PART(object), empty.get());
    } else if (GMIME_IS_MULTIPART(object)) {
        g_mime_multipart_clear(GMIME_MULTIPART(object));
    }
}

bool isContainerType(GMimeObject* object) {
    for (const char* subtype : {"alternative", "digest", "mixed", "related"}) {
        if (hasType(object, "multipart", subtype)) {
            return true;
        }
    }
    return false;
}

bool isBase64(GMimeObject* object) {
    return HeaderText::comparable(g_mime_object_get_header(object, "Content-Transfer-Encoding")) == "base64";
}

// What the parser cannot read as a message (no header block, an empty file) is kept as a message
// without header fields whose text body is the bytes, so that the reader still sees them.
GMimeMessage* headerlessMessage(std::string_view content) {
    GMimeMessage* message = g_mime_message_new(FALSE);
    if (!content.empty()) {
        GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(content.data(), content.size()));
        GObjectPtr<GMimeDataWrapper> wrapper(
            g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
        GObjectPtr<GMimePart> part(g_mime_part_new_with_type("text", "plain"));
        g_mime_part_set_content(part.get(), wrapper.get());
        g_mime_message_set_mime_part(message, GMIME_OBJECT(part.get()));
    }
    return message;
}

// What the header fields read kHeadersFirst and the charset of a single part's text depend on.
constexpr std::string_view kHeaderFirstFields[] = {
    "From", "To", "Subject", "Date", "Sender", "Reply-To", "Content-Type", "Content-Disposition"};

// What the parser makes of `content`; null when it cannot read a message there.
GMimeMessage* constructMessage(std::string_view content) {
    GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(content.data(), content.size()));
    GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    return g_mime_parser_construct_message(parser.get(), parserOptions());
}

// The message in `content` (mbox line skipped); what the parser cannot read as one is kept as a message
// without header fields whose text body is the bytes.
GMimeMessage* parseMessage(std::string_view content) {
    GMimeMessage* message = constructMessage(content);
    return message != nullptr ? message : headerlessMessage(content);
}

}  // namespace

struct MessageImpl::Tree {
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
        const std::size_t headerSize = parsing == Parsing::kHeadersFirst ? HeaderBlock::size(content) : 0;
        if (headerSize != 0 && headerSize < content.size()) {
            // Messages carry dozens of trace and list fields, and the parser makes an object of each.
            const std::string_view block = content.substr(0, headerSize);
            const std::optional<std::string> selected = HeaderBlock::select(block, kHeaderFirstFields);
            if (selected) {
                _tree->fields = HeaderFields::read(*selected);
            }
            if (!_tree->fields) {
                _tree->message.reset(constructMessage(selected ? std::string_view(*selected) : block));
            }
            // Bytes that start with no header block make a headerless message of all of them, below.
            if (_tree->fields || _tree->message) {
                _tree->unparsed.emplace(content);
            }
        }
        if (!_tree->fields && !_tree->message) {
            _tree->message.reset(parseMessage(content));
            _tree->header = std::make_unique<HeaderText>(textCharset(_tree->message.get()));
        }
    } catch (const std::exception& error) {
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
        GObjectPtr<GMimeMessage> whole(parseMessage(*_tree->unparsed));
        auto header = std::make_unique<HeaderText>(textCharset(whole.get()));
        _tree->message = std::move(whole);
        _tree->header = std::move(header);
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
    if (!multipart) {
        _tree->header = std::make_unique<HeaderText>(_tree->fields ? _tree->fields->textCharset()
                                                                   : textCharset(_tree->message.get()));
        return *_tree->header;
    }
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
    return _tree->fields ? _tree->fields->values(name) : rawHeaders(_tree->message.get(), name);
}

std::wstring MessageImpl::_addressField(const char* name) const {
    const std::vector<std::string> values = _values(name);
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
        return CharsetText::toWide(_decoder(std::span(subjects).first(1)).text(subjects[0]));
    });
}

std::wstring MessageImpl::getSender() const {
    return guarded(kSenderFailed, [&] { return _addressField("Sender"); });
}

double MessageImpl::getSentOn() const {
    return guarded(kSentOnFailed, [&] {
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
        _complete();
        std::optional<std::string> text = bodyText(_tree->message.get(), "plain");
        if (!text && _autoGenerateTextBody) {
            const std::optional<std::string> html = bodyText(_tree->message.get(), "html");
            text = html ? HtmlText::toText(*html) : "";
        }
        return CharsetText::toWide(text.value_or(""));
    });
}

std::wstring MessageImpl::getHTMLBody() const {
    return guarded(kHTMLBodyFailed, [&] {
        _complete();
        return CharsetText::toWide(bodyText(_tree->message.get(), "html").value_or(""));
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
        for (const Part& part : partsOf(_tree->message.get())) {
            const std::string name = part.attachment ? fileName(part.object) : "";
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
        for (const Part& part : partsOf(_tree->message.get())) {
            if (!part.attachment) {
                continue;
            }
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
        for (const Part& part : partsOf(_tree->message.get())) {
            if (part.attachment && !isContainerType(part.object)) {
                emptyPart(part.object);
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
            walkPostOrder(root, [&](GMimeObject* object) {
                const std::string name = isBase64(object) ? fileName(object) : "";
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
            walkPostOrder(root, [](GMimeObject* object) {
                if (GMIME_IS_PART(object) && isBase64(object)) {
                    emptyPart(object);
                }
            });
        }
    });
}

io::filesystem::Bytes MessageImpl::getStream() const {
    return guarded(kStreamFailed, [&] {
        _complete();
        GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new());
        g_mime_object_write_to_stream(GMIME_OBJECT(_tree->message.get()), nullptr, stream.get());
        return streamBytes(stream.get());
    });
}

void MessageImpl::setAutoGenerateTextBody(bool on) {
    guarded(kAutoGenerateFailed, [&] { _autoGenerateTextBody = on; });
}

std::vector<Attachment> MessageImpl::getAttachments() const {
    return guarded(kAttachmentsFailed, [&] {
        _complete();
        std::vector<Attachment> attachments;
        for (const Part& part : partsOf(_tree->message.get())) {
            if (part.attachment) {
                attachments.emplace_back(CharsetText::toWide(fileName(part.object)),
                                         decodedContent(part.object));
            }
        }
        return attachments;
    });
}

}  // namespace windows::com::message
