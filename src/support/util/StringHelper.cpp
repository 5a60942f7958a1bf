/*
 * Provides helpers for case mapping, replacement, path parts and wide/narrow conversion. Each
 * conversion runs its text twice through the same walker: once with a null output, to count and to
 * detect text the locale cannot represent, and then into a result sized by that count. It raises
 * StringHelperException if either pass fails or if the two counts differ. The path helpers drop
 * double quotes before they look for the last '/'.
 */
#include "support/util/StringHelper.h"

#include <cctype>
#include <climits>
#include <cwchar>

#include "support/debug/Assertion.h"
#include "support/exceptions/Exceptions.h"

namespace util {
namespace {

// The error return of mbrtowc and wcrtomb, and below it the incomplete-sequence return of mbrtowc.
constexpr std::size_t kConversionFailed = static_cast<std::size_t>(-1);
constexpr std::size_t kIncomplete = static_cast<std::size_t>(-2);

// Removes every double quote, wherever it stands.
std::string withoutQuotes(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        if (c != '"') {
            result += c;
        }
    }
    return result;
}

// Both conversions walk the text one character at a time with the restartable C library functions,
// so embedded NULs are kept and no shared conversion state is touched. With `out` null they only
// count; the count comes first, as it tells a text the locale cannot represent.
std::size_t narrowToWide(const std::string& text, wchar_t* out) {
    // A fresh state for each call starts in the initial shift state and is not shared.
    std::mbstate_t state{};
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size();) {
        wchar_t character = 0;
        const std::size_t used = std::mbrtowc(&character, text.data() + at, text.size() - at, &state);
        if (used == kConversionFailed || used == kIncomplete) {
            // A sequence cut off at the end of the text counts as a failure, because no more bytes
            // follow.
            return kConversionFailed;
        }
        if (out != nullptr) {
            out[count] = character;
        }
        ++count;
        at += used == 0 ? 1 : used;  // 0 is an embedded NUL, one byte long
    }
    return count;
}

std::size_t wideToNarrow(const std::wstring& text, char* out) {
    std::mbstate_t state{};
    std::size_t count = 0;
    // MB_LEN_MAX bytes hold the narrow form of any one character.
    char bytes[MB_LEN_MAX];
    for (const wchar_t character : text) {
        const std::size_t length = std::wcrtomb(bytes, character, &state);
        if (length == kConversionFailed) {
            return kConversionFailed;
        }
        if (out != nullptr) {
            std::char_traits<char>::copy(out + count, bytes, length);
        }
        count += length;
    }
    return count;
}

}  // namespace

std::string toLowerCase(const std::string& text) {
    std::string result = text;
    for (char& c : result) {
        // tolower is only defined for unsigned char values; plain char is signed here.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return result;
}

std::size_t replaceAll(std::string& text, const std::string& searchFor, const std::string& replaceWith) {
    // An empty search text would match everywhere without advancing, so nothing is replaced.
    if (searchFor.empty()) {
        return 0;
    }
    std::size_t replacements = 0;
    std::size_t at = text.find(searchFor);
    while (at != std::string::npos) {
        const std::size_t oldSize = text.size();
        text.replace(at, searchFor.size(), replaceWith);
        const std::size_t newSize = text.size();
        DEBUG_ASSERT(newSize == oldSize + replaceWith.size() - searchFor.size());
        ++replacements;
        // The search goes on after the inserted text: replacing "a" by "aa" in "aaa" makes 3
        // replacements and gives "aaaaaa".
        at = text.find(searchFor, at + replaceWith.size());
    }
    return replacements;
}

std::string fileNameOfPath(const std::string& path) {
    std::string name = withoutQuotes(path);
    // This is the last '/' of the whole text, so a folder with blanks ("/opt/mail client/") is cut
    // off whole.
    const std::size_t slash = name.rfind('/');
    if (slash != std::string::npos) {
        name.erase(0, slash + 1);
    }
    const std::size_t dot = name.rfind('.');
    // Trailing arguments are cut only after a dot: "claws.bin -minimized" becomes "claws.bin",
    // while a name without a dot keeps its blanks.
    if (dot != std::string::npos) {
        const std::size_t blank = name.find(' ', dot);
        if (blank != std::string::npos) {
            name.erase(blank);
        }
    }
    return name;
}

std::string folderOfPath(const std::string& path) {
    std::string folder = withoutQuotes(path);
    const std::size_t slash = folder.rfind('/');
    // The folder keeps its trailing '/'.
    return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

std::string toNarrow(const std::wstring& text) {
    const std::size_t length = wideToNarrow(text, nullptr);
    if (length == kConversionFailed) {
        throw exceptions::StringHelperException("Could get the length of the wide string.");
    }
    // The result is sized by the counting pass; the filling pass must write exactly that many
    // characters.
    std::string result(length, '\0');
    // If the filling pass gives a different count from the counting pass, it raises as well.
    if (wideToNarrow(text, result.data()) != length) {
        throw exceptions::StringHelperException("Could not convert the wide string to a normal string.");
    }
    return result;
}

std::wstring toWide(const std::string& text) {
    const std::size_t length = narrowToWide(text, nullptr);
    if (length == kConversionFailed) {
        throw exceptions::StringHelperException(
            "Could get the length of the corresponding wide string for '" + text + "'.");
    }
    std::wstring result(length, L'\0');
    if (narrowToWide(text, result.data()) != length) {
        throw exceptions::StringHelperException("Could not convert '" + text + "' to a wide string.");
    }
    return result;
}

// std::to_string covers the full int64 range, including its minimum.
std::string numberToText(std::int64_t number) {
    return std::to_string(number);
}

}  // namespace util
