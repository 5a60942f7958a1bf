/*
 * Parses bytes into a GMime message tree and walks that tree: it sorts parts into body and
 * attachments, extracts decoded content and UTF-8 text, reads raw header values and empties parts.
 * Parsing uses one process-wide set of parser options, built on first use after the library is
 * initialised. Input the parser rejects becomes a headerless text/plain message. partsOf builds
 * the pre-order part list that bodyText and textCharset scan for the first text part that is not
 * an attachment. decodedContent and written both render into an in-memory stream and copy its
 * bytes out.
 */
#include "platform/message/MimeTree.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/GObjectPtr.h"
#include "platform/message/CharsetText.h"
#include "platform/message/HeaderText.h"
#include "platform/message/MimeLibrary.h"

namespace windows::com::message {
namespace {

using glib::GObjectPtr;

// Header lines without charset label are read as UTF-8 where valid, else as windows-1252.
GMimeParserOptions* parserOptions() {
    // A function-local static is initialised once, even under concurrent calls. The options are
    // never freed and are shared by every parse.
    static GMimeParserOptions* const options = [] {
        initializeMimeLibrary();
        GMimeParserOptions* created = g_mime_parser_options_new();
        // GMime reads this list up to the terminating nullptr, so the terminator must stay last.
        const char* charsets[] = {"utf-8", "windows-1252", nullptr};
        g_mime_parser_options_set_fallback_charsets(created, charsets);
        return created;
    }();
    return options;
}

bool hasType(GMimeObject* object, const char* type, const char* subtype) {
    // A part without a content type matches no type.
    GMimeContentType* contentType = g_mime_object_get_content_type(object);
    return contentType != nullptr && g_mime_content_type_is_type(contentType, type, subtype);
}

bool isAttachmentDisposition(GMimeObject* object) {
    // Only a disposition that HeaderText::comparable turns into "attachment" counts here. Any
    // other part is left to the position rule in listParts.
    return HeaderText::comparable(g_mime_object_get_disposition(object)) == "attachment";
}

// MimeTree::partsOf below `object`.
void listParts(GMimeObject* object, GMimeObject* parent, bool attachment,
               std::vector<MimeTree::Part>& parts) {
    // Each node is recorded before its children, multiparts included, which gives pre-order.
    parts.push_back({object, parent, attachment});
    // An attachment's subtree is not descended, so an attached multipart stays a single entry.
    if (attachment || !GMIME_IS_MULTIPART(object)) {
        return;
    }
    GMimeMultipart* multipart = GMIME_MULTIPART(object);
    // Inside alternative or related, every child not marked as an attachment is body. Under any
    // other multipart, the position rule below applies.
    const bool bodyContainer =
        hasType(object, "multipart", "alternative") || hasType(object, "multipart", "related");
    const int count = g_mime_multipart_get_count(multipart);
    for (int i = 0; i < count; ++i) {
        GMimeObject* child = g_mime_multipart_get_part(multipart, i);
        bool childAttachment = isAttachmentDisposition(child);
        if (!childAttachment && !bodyContainer && !GMIME_IS_MULTIPART(child)) {
            // Only the first child, and only if it is text, stays body. For mixed[text/plain,
            // image/png, text/plain] the result is body, attachment, attachment. Nested multiparts
            // skip this rule and keep only their disposition's verdict.
            childAttachment = i > 0 || !hasType(child, "text", "*");
        }
        listParts(child, object, childAttachment, parts);
    }
}

io::filesystem::Bytes streamBytes(GMimeStream* stream) {
    // The stream must be a memory stream. The bytes are copied so the result outlives the stream.
    GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
    return io::filesystem::Bytes(array->data, array->data + array->len);
}

// HTML often names its charset only in a <meta> element.
std::string htmlMetaCharset(const io::filesystem::Bytes& html) {
    // Only the first 2048 bytes are searched, lowercased so that "Charset=" and "CHARSET=" also
    // match.
    std::string head(html.data(), std::min<std::size_t>(html.size(), 2048));
    for (char& c : head) {
        c = g_ascii_tolower(c);
    }
    // The first "charset=" anywhere in that head is taken, whether it sits in a meta element or
    // not.
    const std::size_t pos = head.find("charset=");
    if (pos == std::string::npos) {
        return "";
    }
    // Eight is the length of "charset=".
    std::size_t start = pos + 8;
    // Leading quotes are skipped. The name then ends at the first character that is not a letter,
    // digit or one of "-_.:". So `<meta charset="UTF-8">` gives "utf-8", and `content="text/html;
    // charset=iso-8859-1"` gives "iso-8859-1".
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
    const io::filesystem::Bytes content = MimeTree::decodedContent(object);
    const char* declared = g_mime_object_get_content_type_parameter(object, "charset");
    std::string charset = declared != nullptr ? declared : "";
    // A declared charset parameter wins. The meta element is consulted only for HTML that declares
    // none.
    if (charset.empty() && html) {
        charset = htmlMetaCharset(content);
    }
    return CharsetText::toUtf8(std::string_view(content.data(), content.size()), charset);
}

GMimeDataWrapper* emptyContent() {
    // The wrapper holds its own reference to the stream. It is returned as a new reference that
    // the caller must release.
    GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new());
    return g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT);
}

// What the parser cannot read as a message (no header block, an empty file) is kept as a message
// without header fields whose text body is the bytes, so that the reader still sees them.
GMimeMessage* headerlessMessage(std::string_view content) {
    // FALSE creates the message without default header fields.
    GMimeMessage* message = g_mime_message_new(FALSE);
    // Empty input gives a message with no MIME part, so partsOf returns an empty list for it.
    if (!content.empty()) {
        // The memory stream copies the bytes, so `content` need not outlive the message.
        GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(content.data(), content.size()));
        GObjectPtr<GMimeDataWrapper> wrapper(
            g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
        GObjectPtr<GMimePart> part(g_mime_part_new_with_type("text", "plain"));
        g_mime_part_set_content(part.get(), wrapper.get());
        g_mime_message_set_mime_part(message, GMIME_OBJECT(part.get()));
    }
    return message;
}

}  // namespace

std::string MimeTree::fileName(GMimeObject* object) {
    const char* name = g_mime_object_get_content_disposition_parameter(object, "filename");
    // An empty filename counts as missing, so the type's "name" parameter is tried next.
    if (name == nullptr || *name == '\0') {
        name = g_mime_object_get_content_type_parameter(object, "name");
    }
    return name == nullptr ? "" : CharsetText::toUtf8(name, "utf-8");
}

std::vector<MimeTree::Part> MimeTree::partsOf(GMimeMessage* message) {
    std::vector<Part> parts;
    GMimeObject* root = g_mime_message_get_mime_part(message);
    // A message without a MIME part yields no parts. The root's attachment flag comes only from
    // its disposition.
    if (root != nullptr) {
        listParts(root, nullptr, isAttachmentDisposition(root), parts);
    }
    return parts;
}

void MimeTree::walkPostOrder(GMimeObject* object, const std::function<void(GMimeObject*)>& visit) {
    // Only multiparts are descended; an attached message part is visited as a single node.
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        const int count = g_mime_multipart_get_count(multipart);
        for (int i = 0; i < count; ++i) {
            walkPostOrder(g_mime_multipart_get_part(multipart, i), visit);
        }
    }
    visit(object);
}

io::filesystem::Bytes MimeTree::decodedContent(GMimeObject* object) {
    GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new());
    // Leaf parts are decoded from their transfer encoding. Any other object is written out whole,
    // headers included.
    if (GMIME_IS_PART(object)) {
        GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(object));
        // A part without content yields empty bytes.
        if (content != nullptr) {
            g_mime_data_wrapper_write_to_stream(content, stream.get());
        }
    } else {
        g_mime_object_write_to_stream(object, nullptr, stream.get());
    }
    return streamBytes(stream.get());
}

io::filesystem::Bytes MimeTree::written(GMimeObject* object) {
    GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new());
    // The object is written with its headers and its stored transfer encoding; nullptr selects
    // GMime's default format options.
    g_mime_object_write_to_stream(object, nullptr, stream.get());
    return streamBytes(stream.get());
}

std::optional<std::string> MimeTree::bodyText(GMimeMessage* message, const char* subtype) {
    for (const Part& part : partsOf(message)) {
        // The first match in pre-order wins, so an earlier text/plain body hides a later one.
        if (!part.attachment && GMIME_IS_PART(part.object) && hasType(part.object, "text", subtype)) {
            return textOf(part.object, std::strcmp(subtype, "html") == 0);
        }
    }
    return std::nullopt;
}

std::vector<std::string> MimeTree::rawHeaders(GMimeMessage* message, const char* name) {
    std::vector<std::string> values;
    GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(message));
    // A missing header list counts as no fields.
    const int count = headers == nullptr ? 0 : g_mime_header_list_get_count(headers);
    for (int i = 0; i < count; ++i) {
        GMimeHeader* header = g_mime_header_list_get_header_at(headers, i);
        const char* raw = g_mime_header_get_raw_value(header);
        // Names match case-insensitively. Fields without a raw value are skipped.
        if (raw != nullptr && g_ascii_strcasecmp(g_mime_header_get_name(header), name) == 0) {
            values.push_back(HeaderText::unfold(raw));
        }
    }
    return values;
}

std::string MimeTree::textCharset(GMimeMessage* message) {
    for (const Part& part : partsOf(message)) {
        const char* charset = g_mime_object_get_content_type_parameter(part.object, "charset");
        // A body text part without a charset parameter is passed over instead of ending the
        // search. For [text/plain without charset, text/html; charset=koi8-r] the result is
        // "koi8-r".
        if (!part.attachment && GMIME_IS_PART(part.object) && hasType(part.object, "text", "*") &&
            charset != nullptr) {
            return HeaderText::comparable(charset);
        }
    }
    return "";
}

void MimeTree::emptyPart(GMimeObject* object) {
    // A leaf keeps its headers and gets an empty memory stream as its content.
    if (GMIME_IS_PART(object)) {
        GObjectPtr<GMimeDataWrapper> content(emptyContent());
        g_mime_part_set_content(GMIME_PART(object), content.get());
    } else if (GMIME_IS_MESSAGE_PART(object)) {
        // An attached message is replaced by a new message that has no header fields and no parts.
        GObjectPtr<GMimeMessage> empty(g_mime_message_new(FALSE));
        g_mime_message_part_set_message(GMIME_MESSAGE_PART(object), empty.get());
    } else if (GMIME_IS_MULTIPART(object)) {
        g_mime_multipart_clear(GMIME_MULTIPART(object));
    }
}

bool MimeTree::isContainerType(GMimeObject* object) {
    // Any other multipart subtype, such as signed, is not a container.
    for (const char* subtype : {"alternative", "digest", "mixed", "related"}) {
        if (hasType(object, "multipart", subtype)) {
            return true;
        }
    }
    return false;
}

bool MimeTree::isBase64(GMimeObject* object) {
    // This reads the raw header field, so only a field text that HeaderText::comparable maps to
    // "base64" counts.
    return HeaderText::comparable(g_mime_object_get_header(object, "Content-Transfer-Encoding")) == "base64";
}

GMimeMessage* MimeTree::constructMessage(std::string_view content) {
    GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(content.data(), content.size()));
    GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    // Returns null when the parser finds no message; parseMessage depends on that.
    return g_mime_parser_construct_message(parser.get(), parserOptions());
}

GMimeMessage* MimeTree::parseMessage(std::string_view content) {
    GMimeMessage* message = constructMessage(content);
    // The result is never null: either the parsed message or the headerless fallback.
    return message != nullptr ? message : headerlessMessage(content);
}

}  // namespace windows::com::message
