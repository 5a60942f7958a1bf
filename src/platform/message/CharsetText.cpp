/*
 * Converts message bytes in a declared charset, and wide text, into valid UTF-8, with U+FFFD
 * wherever something cannot be decoded. A label naming UTF-8, ASCII or nothing goes through a scan
 * that keeps valid UTF-8 sequences and reads every other byte as windows-1252. Latin-1 and
 * windows-1252 labels are mapped byte by byte. Any other label is converted with iconv and then
 * scanned again; when iconv cannot open the charset, the scan alone is used. Every path writes its
 * code points through appendCodePoint, so every path replaces surrogates and out-of-range values
 * the same way.
 */
#include "platform/message/CharsetText.h"

#include <gmime/gmime.h>
#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "platform/message/MimeLibrary.h"

namespace windows::com::message {
namespace {

// toWide stores each code point in one wchar_t and fromWide reads it back the same way, which only
// works with a 32-bit wchar_t.
static_assert(sizeof(wchar_t) == 4, "wide text holds one Unicode scalar per wchar_t");

constexpr char32_t kReplacement = 0xFFFD;

// windows-1252 at 0x80..0x9F; the five unassigned bytes decode to U+FFFD. 0xA0..0xFF equal Latin-1.
constexpr std::array<char32_t, 32> kWindows1252High = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

}  // namespace

// The value picks the sequence length: below 0x80 one byte, below 0x800 two, below 0x10000 three,
// otherwise four. For U+00E9 the bytes are 0xC0 | (0xE9 >> 6) = 0xC3, then 0x80 | (0xE9 & 0x3F) =
// 0xA9.
void CharsetText::appendCodePoint(std::string& out, char32_t c) {
    // Replacing first means the four-byte branch never sees a value above 0x10FFFF, and no
    // surrogate reaches the output.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        c = kReplacement;
    }
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

namespace {

// Only 0x80..0x9F need the table; every other byte value is its own code point.
char32_t windows1252(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xA0) {
        return kWindows1252High[byte - 0x80];
    }
    return byte;
}

// Length of the valid UTF-8 sequence at `text`, or 0.
std::size_t validSequence(std::string_view text) {
    const gchar* end = nullptr;
    // Four bytes is the longest UTF-8 sequence, so looking at more bytes cannot change whether the
    // first sequence is valid.
    const std::size_t probe = text.size() < 4 ? text.size() : 4;
    g_utf8_validate_len(text.data(), probe, &end);
    // end stops at the first invalid byte. If that is the very first byte, no sequence starts
    // here. A NUL byte also stops the validator, so it takes the windows-1252 path and comes out
    // as itself.
    if (end == text.data()) {
        return 0;
    }
    // The validator has shown that the lead sequence is complete, so glib's length table for its
    // lead byte gives its size, for example 2 for a lead byte 0xC3.
    return static_cast<std::size_t>(g_utf8_skip[static_cast<unsigned char>(text[0])]);
}

std::string utf8OrWindows1252(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Each turn advances by one sequence or one byte, so the loop ends after at most
        // bytes.size() turns, and a stray byte never swallows the valid bytes after it.
        const std::size_t length = validSequence(bytes.substr(i));
        if (length > 0) {
            out.append(bytes.data() + i, length);
            i += length;
        } else {
            CharsetText::appendCodePoint(out, windows1252(static_cast<unsigned char>(bytes[i])));
            ++i;
        }
    }
    return out;
}

std::string windows1252Text(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    // Every byte becomes one code point here, even bytes that would form valid UTF-8.
    for (char byte : bytes) {
        CharsetText::appendCodePoint(out, windows1252(static_cast<unsigned char>(byte)));
    }
    return out;
}

// Converts with iconv, replacing what it cannot decode; false when the charset is unknown.
bool convertWithIconv(std::string_view bytes, const std::string& charset, std::string& out) {
    initializeMimeLibrary();
    iconv_t cd = g_mime_iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    out.clear();
    // This is a guess for multibyte output; the string grows past it as needed.
    out.reserve(bytes.size() + bytes.size() / 2);
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    std::array<char, 4096> buffer{};
    while (inLeft > 0) {
        char* outPos = buffer.data();
        std::size_t outLeft = buffer.size();
        const std::size_t result = iconv(cd, &in, &inLeft, &outPos, &outLeft);
        // errno is read before append, which may change it.
        const int error = errno;
        out.append(buffer.data(), static_cast<std::size_t>(outPos - buffer.data()));
        if (result != static_cast<std::size_t>(-1)) {
            continue;
        }
        // E2BIG only means the buffer is full; the loop drains it into out and resumes where iconv
        // stopped.
        if (error == E2BIG) {
            continue;
        }
        CharsetText::appendCodePoint(out, kReplacement);
        // On EILSEQ one U+FFFD is added and a single input byte is skipped, so the rest of the
        // text is still converted.
        if (error == EILSEQ) {
            ++in;
            --inLeft;
        } else {
            break;  // EINVAL: a sequence cut off at the end of the text
        }
    }
    char* outPos = buffer.data();
    std::size_t outLeft = buffer.size();
    // Called with no input, iconv writes whatever closes a stateful encoding's shift state; that
    // is appended before the descriptor is closed.
    iconv(cd, nullptr, nullptr, &outPos, &outLeft);
    out.append(buffer.data(), static_cast<std::size_t>(outPos - buffer.data()));
    g_mime_iconv_close(cd);
    return true;
}

std::string lowerTrimmed(std::string_view text) {
    while (!text.empty() && g_ascii_isspace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && g_ascii_isspace(text.back())) {
        text.remove_suffix(1);
    }
    std::string lower(text);
    for (char& c : lower) {
        c = g_ascii_tolower(c);
    }
    return lower;
}

}  // namespace

std::string CharsetText::toUtf8(std::string_view bytes, std::string_view charset) {
    // Trimming and lower-casing first lets " ISO-8859-1 " match the Latin-1 branch.
    const std::string name = lowerTrimmed(charset);
    if (name.empty() || name == "us-ascii" || name == "ascii" || name == "utf-8" || name == "utf8") {
        return utf8OrWindows1252(bytes);
    }
    if (name == "iso-8859-1" || name == "iso8859-1" || name == "latin1" || name == "windows-1252" ||
        name == "cp1252") {
        return windows1252Text(bytes);
    }
    std::string converted;
    if (!convertWithIconv(bytes, name, converted)) {
        return utf8OrWindows1252(bytes);
    }
    // The iconv output is scanned again, so the result is valid UTF-8 whatever iconv produced.
    return utf8OrWindows1252(converted);
}

std::wstring CharsetText::toWide(std::string_view utf8) {
    // Normalizing first means the glib walk below only ever steps over valid sequences.
    const std::string valid = utf8OrWindows1252(utf8);
    std::wstring wide;
    wide.reserve(valid.size());
    for (const char* p = valid.data(); p < valid.data() + valid.size(); p = g_utf8_next_char(p)) {
        wide += static_cast<wchar_t>(g_utf8_get_char(p));
    }
    return wide;
}

std::string CharsetText::fromWide(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        // Going through uint32_t turns any negative wchar_t into a value past U+10FFFF, which
        // appendCodePoint replaces.
        CharsetText::appendCodePoint(out, static_cast<char32_t>(static_cast<std::uint32_t>(c)));
    }
    return out;
}

}  // namespace windows::com::message
