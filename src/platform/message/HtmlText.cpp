/*
 * Turns HTML into readable plain text in one forward scan. HtmlText::toText walks the input,
 * decodes character references with decodeReference, finds tag ends with tagEnd, and skips
 * comments and hidden elements. It passes every visible piece to a TextBuilder, which makes all
 * white-space decisions: it holds a pending space until the next visible character, allows at most
 * one empty line in a row, and trims trailing blanks and newlines in finish. The only state
 * carried from tag to tag is the preformatted flag, which <pre> sets and </pre> clears; while it
 * is set, spaces and newlines pass through as written.
 */
#include "platform/message/HtmlText.h"

#include "platform/message/CharsetText.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace windows::com::message {
namespace {

// Matched against the text between '&' and an optional ';', case-sensitively, so "Auml" and "auml"
// are separate entries.
struct NamedReference {
    std::string_view name;
    char32_t value;
};

// Searched linearly by decodeReference. A name not listed here leaves the '&' and its letters as
// literal text, so "&unknown;" survives unchanged.
constexpr std::array<NamedReference, 44> kNamedReferences = {{
    {"amp", U'&'},      {"lt", U'<'},       {"gt", U'>'},       {"quot", U'"'},     {"apos", U'\''},
    {"nbsp", 0x00A0},   {"copy", 0x00A9},   {"reg", 0x00AE},    {"trade", 0x2122},  {"hellip", 0x2026},
    {"mdash", 0x2014},  {"ndash", 0x2013},  {"lsquo", 0x2018},  {"rsquo", 0x2019},  {"ldquo", 0x201C},
    {"rdquo", 0x201D},  {"bull", 0x2022},   {"middot", 0x00B7}, {"euro", 0x20AC},   {"pound", 0x00A3},
    {"yen", 0x00A5},    {"cent", 0x00A2},   {"sect", 0x00A7},   {"deg", 0x00B0},    {"plusmn", 0x00B1},
    {"times", 0x00D7},  {"divide", 0x00F7}, {"laquo", 0x00AB},  {"raquo", 0x00BB},  {"iexcl", 0x00A1},
    {"iquest", 0x00BF}, {"eacute", 0x00E9}, {"egrave", 0x00E8}, {"aacute", 0x00E1}, {"agrave", 0x00E0},
    {"auml", 0x00E4},   {"ouml", 0x00F6},   {"uuml", 0x00FC},   {"Auml", 0x00C4},   {"Ouml", 0x00D6},
    {"Uuml", 0x00DC},   {"szlig", 0x00DF},  {"ccedil", 0x00E7}, {"ntilde", 0x00F1},
}};

// Elements whose content is not text a reader sees.
constexpr std::array<std::string_view, 6> kHiddenElements = {"script", "style",    "head",
                                                             "title",  "noscript", "template"};

// Elements that start and end a line, and those that also stand apart by an empty line.
constexpr std::array<std::string_view, 20> kBlockElements = {
    "address", "article", "body", "center", "dd",      "div",   "dl", "dt", "footer", "form",
    "header",  "hr",      "li",   "ol",     "section", "table", "tr", "ul", "nav",    "main"};
// These get blockEdge(2) in toText, so "<p>one</p><p>two</p>" gives "one\n\ntwo". The block
// elements above get only blockEdge(1).
constexpr std::array<std::string_view, 9> kParagraphElements = {"blockquote", "h1", "h2", "h3", "h4",
                                                                "h5",         "h6", "p",  "pre"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

char lowerCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), lowerCase);
    return result;
}

// Position of the lower-case `needle` in `html` from `from` on, ignoring case; npos when absent.
std::size_t findIgnoringCase(std::string_view html, std::size_t from, std::string_view needle) {
    // Only the html byte is lowered in the comparison, so an upper-case needle never matches.
    // `from` must be at most html.size().
    const auto found =
        std::search(html.begin() + static_cast<std::ptrdiff_t>(from), html.end(), needle.begin(),
                    needle.end(), [](char a, char b) { return lowerCase(a) == b; });
    return found == html.end() ? std::string_view::npos : static_cast<std::size_t>(found - html.begin());
}

// Builds the text: collapses white space outside <pre> and keeps at most one empty line in a row.
class TextBuilder {
  public:
    // Outside <pre>, each white-space byte only sets a pending space. A run of them therefore
    // becomes at most one space, which _put writes before the next visible character.
    void text(std::string_view piece, bool preformatted) {
        for (char c : piece) {
            if (preformatted) {
                // In preformatted text a '\r' becomes a line break, just as '\n' does.
                _put(c == '\r' ? '\n' : c);
            } else if (isSpace(c)) {
                _pendingSpace = true;
            } else {
                _put(c);
            }
        }
    }
    // A decoded character goes through text() again, so &#32; outside <pre> collapses like a typed
    // space. U+0000 becomes U+FFFD before encoding.
    void character(char32_t c, bool preformatted) {
        if (c == 0x00A0) {
            _put(' ');  // a no-break space reads as a space, and is never collapsed away
            return;
        }
        std::string encoded;
        CharsetText::appendCodePoint(encoded, c == 0 ? 0xFFFD : c);
        text(encoded, preformatted);
    }
    // A forced line break (<br>, a line of preformatted text).
    void lineBreak() {
        _pendingSpace = false;
        // Trailing spaces and tabs, preformatted ones included, are removed before the newline, so
        // no line of the result ends in a blank.
        _trimLineEnd();
        // _newlines counts the newlines at the end of the output, and the cap of 2 keeps at most
        // one empty line: four <br> after "a" give "a\n\n". Nothing is added while the output is
        // empty, so the text never starts with a line break.
        if (!_out.empty() && _newlines < 2) {
            _out += '\n';
            ++_newlines;
        }
    }
    // The edge of a block: the text goes on at the start of a line, or after an empty line.
    void blockEdge(int newlines) {
        // Repeats lineBreak until the output ends in `newlines` newlines. Because lineBreak stops
        // at two, callers pass 1 or 2. Nested edges add nothing, so "<div><div>deep</div></div>"
        // ends in a single "\n".
        while (_newlines < newlines && !_out.empty()) {
            lineBreak();
        }
        _pendingSpace = false;
    }
    // Used for table cells and images. It ensures a space between neighbouring words without
    // writing one at the start of a line or of the text.
    void separator() { _pendingSpace = true; }
    std::string finish() {
        // Drops trailing blanks and every trailing newline, so the result ends in visible text or
        // is empty.
        _trimLineEnd();
        while (!_out.empty() && _out.back() == '\n') {
            _out.pop_back();
        }
        return _out;
    }

  private:
    void _put(char c) {
        if (c == '\n') {
            lineBreak();
            return;
        }
        // The pending space is written only between two characters on the same line, never at the
        // start of the text or of a line.
        if (_pendingSpace && !_out.empty() && _newlines == 0) {
            _out += ' ';
        }
        _pendingSpace = false;
        _out += c;
        _newlines = 0;
    }
    void _trimLineEnd() {
        while (!_out.empty() && (_out.back() == ' ' || _out.back() == '\t')) {
            _out.pop_back();
        }
    }

    std::string _out;
    // Set by white space outside <pre> and by separator; the next _put consumes it.
    bool _pendingSpace = false;
    // The number of newlines at the end of _out since the last visible character, from 0 to 2.
    int _newlines = 0;
};

// Decodes the character reference at html[pos] == '&'; returns the characters consumed (0: not one).
std::size_t decodeReference(std::string_view html, std::size_t pos, char32_t& value) {
    // Scans at most 32 letters, digits and '#' after the '&'. `consumed` also counts a ';' right
    // after that run, so "&amp;" consumes 5 characters and "&amp " consumes 4.
    std::size_t end = pos + 1;
    while (end < html.size() && end - pos <= 32 &&
           (std::isalnum(static_cast<unsigned char>(html[end])) != 0 || html[end] == '#')) {
        ++end;
    }
    const std::string_view body = html.substr(pos + 1, end - pos - 1);
    const std::size_t consumed = end - pos + (end < html.size() && html[end] == ';' ? 1 : 0);
    // A numeric reference needs at least one digit after "#" or "#x". "&#233;" and "&#xE9;" both
    // give 233, while "&#;" and "&#x;" are not references.
    if (body.size() > 1 && body[0] == '#') {
        const bool hex = body[1] == 'x' || body[1] == 'X';
        const std::string digits(body.substr(hex ? 2 : 1));
        if (digits.empty() || digits.size() > 8) {
            return 0;
        }
        char* parsedEnd = nullptr;
        const unsigned long number = std::strtoul(digits.c_str(), &parsedEnd, hex ? 16 : 10);
        // A leftover letter, as in "&#12a;", makes the whole run not a reference.
        if (*parsedEnd != '\0') {
            return 0;
        }
        value = static_cast<char32_t>(number);
        return consumed;
    }
    for (const NamedReference& reference : kNamedReferences) {
        if (reference.name == body) {
            value = reference.value;
            return consumed;
        }
    }
    return 0;
}

// The end of the tag starting at html[pos] == '<' (one past its '>'), honouring quoted attribute values.
std::size_t tagEnd(std::string_view html, std::size_t pos) {
    // Inside a quoted value a '>' does not end the tag, so <a href="x>y"> ends only after the
    // closing quote.
    char quote = 0;
    for (std::size_t i = pos + 1; i < html.size(); ++i) {
        const char c = html[i];
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            // Only a quote that opens an attribute value counts; stray quotes in broken tags do not.
            if (i > 0 && (html[i - 1] == '=' || isSpace(html[i - 1]))) {
                quote = c;
            }
        } else if (c == '>') {
            return i + 1;
        }
    }
    // With no '>' the tag runs to the end of the input, so an unclosed tag swallows the rest of
    // the text, as in "open <p".
    return html.size();
}

}  // namespace

std::string HtmlText::toText(std::string_view html) {
    TextBuilder builder;
    bool preformatted = false;
    std::size_t pos = 0;
    while (pos < html.size()) {
        const char c = html[pos];
        if (c == '&') {
            char32_t value = 0;
            const std::size_t consumed = decodeReference(html, pos, value);
            if (consumed > 0) {
                builder.character(value, preformatted);
                pos += consumed;
                continue;
            }
            // Not a known reference: the '&' is kept as text and scanning resumes right after it,
            // so "R&D" stays as written.
            builder.text("&", preformatted);
            ++pos;
            continue;
        }
        // A '<' opens a tag only before a letter, '/', '!' or '?'. Otherwise it is text, so "x <
        // y" is kept.
        const bool startsTag = c == '<' && pos + 1 < html.size() &&
                               (std::isalpha(static_cast<unsigned char>(html[pos + 1])) != 0 ||
                                html[pos + 1] == '/' || html[pos + 1] == '!' || html[pos + 1] == '?');
        if (!startsTag) {
            // Plain text runs to the next '<' or '&'. The search starts at pos + 1 because
            // html[pos] may itself be a '<' that does not start a tag.
            const std::size_t next = std::min(html.find_first_of("<&", pos + 1), html.size());
            builder.text(html.substr(pos, next - pos), preformatted);
            pos = next;
            continue;
        }
        // A comment is skipped whole, tags inside it included. An unclosed comment drops
        // everything after it.
        if (html.compare(pos, 4, "<!--") == 0) {
            const std::size_t close = html.find("-->", pos + 4);
            pos = close == std::string_view::npos ? html.size() : close + 3;
            continue;
        }
        const std::size_t end = tagEnd(html, pos);
        const bool closing = html[pos + 1] == '/';
        std::size_t nameStart = pos + (closing ? 2 : 1);
        std::size_t nameEnd = nameStart;
        // The name is the run of letters and digits after '<' or '</'. For "<!DOCTYPE" or "<?xml"
        // it is empty, and the tag is dropped without effect.
        while (nameEnd < end && std::isalnum(static_cast<unsigned char>(html[nameEnd])) != 0) {
            ++nameEnd;
        }
        const std::string name = lower(html.substr(nameStart, nameEnd - nameStart));
        pos = end;
        // A hidden element is skipped up to its closing tag, found ignoring case, so "<SCRIPT>if
        // (a<b)</SCRIPT>" never reaches the builder. With no closing tag, the rest of the input is
        // dropped.
        if (!closing && contains(kHiddenElements, name)) {
            const std::size_t close = findIgnoringCase(html, pos, "</" + name);
            pos = close == std::string_view::npos ? html.size() : tagEnd(html, close);
            builder.blockEdge(1);
            continue;
        }
        if (name == "pre") {
            // <pre> turns preformatting on and any </pre> turns it off; nesting is not counted.
            preformatted = !closing;
        }
        // Opening and closing tags act alike here, so both <p> and </p> mark a paragraph edge and
        // <BR/> is a break. Unlisted tags such as <a> or <b> vanish without adding a space.
        if (name == "br") {
            builder.lineBreak();
        } else if (contains(kParagraphElements, name)) {
            builder.blockEdge(2);
        } else if (contains(kBlockElements, name)) {
            builder.blockEdge(1);
        } else if (name == "td" || name == "th") {
            builder.separator();
        } else if (name == "img" && !closing) {
            builder.separator();
        }
    }
    return builder.finish();
}

}  // namespace windows::com::message
