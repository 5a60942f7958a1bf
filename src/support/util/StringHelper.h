#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace util {

/// Every byte mapped with the C library's tolower in the current locale. Program keys (executable
/// file names) compare through this one mapping.
std::string toLowerCase(const std::string& text);

/// Replaces every occurrence of `searchFor` in `text` by `replaceWith`, left to right, continuing after
/// each inserted replacement (so a replacement that contains the search text is not replaced again).
/// Returns the number of replacements. An empty search text replaces nothing.
std::size_t replaceAll(std::string& text, const std::string& searchFor, const std::string& replaceWith);

/// The file name of a path, also of a command line that starts with one: double quotes removed, the
/// part after the last '/' (all of it when there is none), and, when that name contains a dot and a
/// blank follows its last dot, only what comes before that blank ("/usr/bin/x.bin -a" gives "x.bin").
std::string fileNameOfPath(const std::string& path);

/// Everything up to and including the last '/', double quotes removed; empty when there is no '/'.
std::string folderOfPath(const std::string& path);

/// Wide text to narrow text in the C library's current locale (start-up selects the user's with
/// setlocale(LC_ALL, "")). Raises StringHelperException when a character has no narrow form.
std::string toNarrow(const std::wstring& text);

/// Narrow text in the C library's current locale to wide text. Raises StringHelperException when the
/// text is not valid in that locale.
std::wstring toWide(const std::string& text);

/// A signed 64-bit number in base 10.
std::string numberToText(std::int64_t number);

}  // namespace util
