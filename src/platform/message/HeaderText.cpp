/*
 * Decodes the header values of one message to UTF-8 through gmime, using parser options whose
 * fallback charsets, set once at construction, decode unlabelled 8-bit text. text decodes
 * unstructured values. addresses parses an address list and writes each mailbox and group back in
 * one fixed format, and falls back to text when no address comes out. Both pass their result
 * through CharsetText::toUtf8 as the last step. The static helpers unfold, compare and test raw
 * values without the options.
 */
#include "platform/message/HeaderText.h"

#include <gmime/gmime.h>

#include <vector>

#include "platform/GObjectPtr.h"
#include "platform/message/CharsetText.h"
#include "platform/message/MimeLibrary.h"

namespace windows::com::message {
namespace {

// For example, the name a"b\c is written as "a\"b\\c".
void appendQuoted(std::string& out, const char* name) {
    out += '"';
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p == '"' || *p == '\\') {
            out += '\\';
        }
        out += *p;
    }
    out += '"';
}

// Declared ahead because a group's members are written through appendAddresses, which calls
// appendAddress again.
void appendAddresses(std::string& out, InternetAddressList* list);

void appendAddress(std::string& out, InternetAddress* address) {
    const char* name = internet_address_get_name(address);
    const bool named = name != nullptr && *name != '\0';
    if (INTERNET_ADDRESS_IS_GROUP(address)) {
        out += named ? name : "";
        out += ':';
        std::string members;
        appendAddresses(members, internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)));
        // The space is added only when there are members, so an empty group named Team comes out
        // as "Team:;".
        out += members.empty() ? "" : " " + members;
        out += ';';
        return;
    }
    const char* mailbox = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address));
    const bool hasMailbox = mailbox != nullptr && *mailbox != '\0';
    // A mailbox with neither a name nor an address adds nothing.
    if (named) {
        appendQuoted(out, name);
        if (hasMailbox) {
            out += " <";
            out += mailbox;
            out += '>';
        }
    } else if (hasMailbox) {
        out += mailbox;
    }
}

void appendAddresses(std::string& out, InternetAddressList* list) {
    // A null list counts as empty.
    const int count = list == nullptr ? 0 : internet_address_list_length(list);
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            out += ", ";
        }
        appendAddress(out, internet_address_list_get_address(list, i));
    }
}

bool isBlank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

struct HeaderText::Options {
    GMimeParserOptions* parser;
};

HeaderText::HeaderText(const std::string& textCharset) : _options(std::make_unique<Options>()) {
    initializeMimeLibrary();
    std::string hint = textCharset;
    for (char& c : hint) {
        c = g_ascii_tolower(c);
    }
    std::vector<const char*> charsets = {"utf-8"};
    // Charsets that the last fallback covers anyway are not worth a second try.
    if (!hint.empty() && hint != "us-ascii" && hint != "utf-8" && hint != "iso-8859-1" &&
        hint != "windows-1252") {
        charsets.push_back(hint.c_str());
    }
    charsets.push_back("windows-1252");
    // The list handed to gmime ends with a null entry.
    charsets.push_back(nullptr);
    _options->parser = g_mime_parser_options_new();
    g_mime_parser_options_set_fallback_charsets(_options->parser, charsets.data());
}

HeaderText::~HeaderText() {
    g_mime_parser_options_free(_options->parser);
}

std::string HeaderText::text(const std::string& raw) const {
    const windows::glib::GCharPtr decoded(g_mime_utils_header_decode_text(_options->parser, raw.c_str()));
    // Passing the decoded text through toUtf8 keeps the result valid UTF-8; a null decode gives an
    // empty string.
    return decoded != nullptr ? CharsetText::toUtf8(decoded.get(), "utf-8") : "";
}

std::string HeaderText::comparable(const char* text) {
    std::string value = text == nullptr ? "" : text;
    const std::size_t first = value.find_first_not_of(" \t\r\n");
    const std::size_t last = value.find_last_not_of(" \t\r\n");
    value = first == std::string::npos ? "" : value.substr(first, last - first + 1);
    for (char& c : value) {
        c = g_ascii_tolower(c);
    }
    return value;
}

std::string HeaderText::unfold(const std::string& raw) {
    const windows::glib::GCharPtr unfolded(g_mime_utils_header_unfold(raw.c_str()));
    // The std::string is built from the stripped buffer before unfolded frees it.
    return g_strstrip(unfolded.get());
}

bool HeaderText::dependsOnTextCharset(std::string_view raw) {
    for (const char c : raw) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return true;
        }
    }
    // Any "=?" counts, even one that starts no well-formed encoded word.
    return raw.find("=?") != std::string_view::npos;
}

std::string HeaderText::addresses(const std::string& raw) const {
    std::string formatted;
    const windows::glib::GObjectPtr<InternetAddressList> list(
        internet_address_list_parse(_options->parser, raw.c_str()));
    if (list != nullptr) {
        appendAddresses(formatted, list.get());
    }
    // A blank value gives an empty result, while a non-blank value that yields no address is
    // decoded as unstructured text instead.
    if (formatted.empty() && !isBlank(raw)) {
        return text(raw);
    }
    return CharsetText::toUtf8(formatted, "utf-8");
}

}  // namespace windows::com::message
