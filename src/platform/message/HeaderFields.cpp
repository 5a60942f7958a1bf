/*
 * Reads a header block into name and raw-value pairs without the full MIME message parser, then
 * derives the sent date, whether the body is multipart and the charset of the body text.
 * Continuation lines are joined to the field before them, and the first line without a colon ends
 * the block. read gives nullopt whenever the fields it interprets could be read differently by the
 * message parser: a repeated Date, Content-Type or Content-Disposition field, 8-bit text or an
 * encoded word in one of them, or a Content-Type it cannot confirm as written. values unfolds raw
 * values on demand, and read uses it for those three fields.
 */
#include "platform/message/HeaderFields.h"

#include <gmime/gmime.h>

#include <algorithm>

#include "platform/GObjectPtr.h"
#include "platform/message/HeaderText.h"
#include "platform/message/MimeLibrary.h"
#include "platform/message/OleDate.h"

namespace windows::com::message {
namespace {

using windows::glib::GObjectPtr;

// Lengths are compared first, so the case-insensitive comparison over a.size() bytes never reads
// past b.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && g_ascii_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::optional<double> localOleDate(const std::string& value) {
    GDateTime* sent = g_mime_utils_header_decode_date(value.c_str());
    // A Date that cannot be parsed only leaves sentOn empty; read still succeeds.
    if (sent == nullptr) {
        return std::nullopt;
    }
    // The civil fields are taken in the local time zone, so the same Date gives different OLE
    // dates in different zones.
    GDateTime* local = g_date_time_to_local(sent);
    g_date_time_unref(sent);
    if (local == nullptr) {
        return std::nullopt;
    }
    const OleDate::Civil civil{g_date_time_get_year(local),         g_date_time_get_month(local),
                               g_date_time_get_day_of_month(local), g_date_time_get_hour(local),
                               g_date_time_get_minute(local),       g_date_time_get_second(local)};
    g_date_time_unref(local);
    return OleDate::fromCivil(civil);
}

// The type and subtype of a Content-Type value when the parser reads it plainly as written.
struct ContentType {
    bool text = false;
    bool multipart = false;
    std::string charset;
};

std::optional<ContentType> contentType(const std::string& value) {
    // An asterisk can begin an RFC 2231 parameter such as charset*=, which this path declines to
    // interpret.
    if (value.find('*') != std::string::npos) {
        return std::nullopt;
    }
    const GObjectPtr<GMimeContentType> owned(g_mime_content_type_parse(nullptr, value.c_str()));
    GMimeContentType* parsed = owned.get();
    if (parsed == nullptr) {
        return std::nullopt;
    }
    // type/subtype is rebuilt from what was parsed and must match the start of the value, ignoring
    // case. So "text/plain; charset=x" is accepted, while a blank or a comment inside the type
    // gives nullopt.
    const std::string written = std::string(g_mime_content_type_get_media_type(parsed)) + "/" +
                                g_mime_content_type_get_media_subtype(parsed);
    std::optional<ContentType> type;
    if (value.size() >= written.size() &&
        sameName(std::string_view(value).substr(0, written.size()), written)) {
        const char* charset = g_mime_content_type_get_parameter(parsed, "charset");
        type = ContentType{g_mime_content_type_is_type(parsed, "text", "*") != FALSE,
                           g_mime_content_type_is_type(parsed, "multipart", "*") != FALSE,
                           charset != nullptr ? HeaderText::comparable(charset) : ""};
    }
    return type;
}

bool isAttachment(const std::string& disposition) {
    const GObjectPtr<GMimeContentDisposition> parsed(
        g_mime_content_disposition_parse(nullptr, disposition.c_str()));
    // A disposition that fails to parse counts as no attachment.
    return parsed != nullptr &&
           HeaderText::comparable(g_mime_content_disposition_get_disposition(parsed.get())) == "attachment";
}

}  // namespace

std::optional<HeaderFields> HeaderFields::read(std::string_view block) {
    initializeMimeLibrary();
    HeaderFields fields;
    for (std::size_t lineStart = 0; lineStart < block.size();) {
        // The last line may lack a line feed; taking the minimum with size - 1 makes it end at the
        // block's last byte.
        const std::size_t lineEnd = std::min(block.find('\n', lineStart), block.size() - 1);
        const std::string_view line = block.substr(lineStart, lineEnd + 1 - lineStart);
        lineStart = lineEnd + 1;
        // line is never empty here because lineStart < block.size(), so reading its first byte is
        // defined.
        if (line[0] == ' ' || line[0] == '\t') {
            if (fields._fields.empty()) {
                // A continuation line with no field before it cannot be read as part of any field.
                return std::nullopt;
            }
            fields._fields.back().second += line;
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            break;  // the empty line
        }
        fields._fields.emplace_back(line.substr(0, colon), line.substr(colon + 1));
    }
    const std::vector<std::string> dates = fields.values("Date");
    const std::vector<std::string> types = fields.values("Content-Type");
    const std::vector<std::string> dispositions = fields.values("Content-Disposition");
    // A field that appears twice, or that holds a byte of 0x80 or above or "=?", could be read
    // differently by the full parser, so read declines instead of guessing.
    for (const std::vector<std::string>* values : {&dates, &types, &dispositions}) {
        if (values->size() > 1 || (!values->empty() && HeaderText::dependsOnTextCharset(values->front()))) {
            return std::nullopt;
        }
    }
    if (!dates.empty()) {
        fields._sentOn = localOleDate(dates.front());
    }
    if (!types.empty()) {
        const std::optional<ContentType> type = contentType(types.front());
        if (!type) {
            return std::nullopt;
        }
        fields._multipart = type->multipart;
        // Only a text body that is not an attachment supplies the charset; a multipart body leaves
        // it empty.
        if (type->text && (dispositions.empty() || !isAttachment(dispositions.front()))) {
            fields._textCharset = type->charset;
        }
    }
    return fields;
}

std::vector<std::string> HeaderFields::values(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& [fieldName, raw] : _fields) {
        if (sameName(fieldName, name)) {
            // Each call unfolds again; the stored value keeps its folds and the blank after the
            // colon.
            values.push_back(HeaderText::unfold(raw));
        }
    }
    return values;
}

}  // namespace windows::com::message
