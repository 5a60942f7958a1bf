/*
 * Turns a "name|patterns|…" filter list into FileFilter entries and matches file names against
 * their patterns with fnmatch, ignoring case.
 */
#include "platform/html/FileFilter.h"

#include <fnmatch.h>

namespace windows::html {
namespace {

// At least one part is always returned: "" gives {""}, and "a||" gives "a", "", "".
std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.emplace_back(text.substr(start, end == std::string_view::npos ? text.npos : end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

}  // namespace

bool FileFilter::matches(std::string_view fileName) const {
    // fnmatch needs a NUL-terminated string, hence the copy.
    const std::string candidate(fileName);
    for (const std::string& pattern : patterns) {
        // "*.*" is accepted outright so that names without a dot also match it; FNM_CASEFOLD is a
        // GNU extension.
        if (pattern == "*.*" || pattern == "*" ||
            fnmatch(pattern.c_str(), candidate.c_str(), FNM_CASEFOLD) == 0) {
            return true;
        }
    }
    return false;
}

std::vector<FileFilter> FileFilter::parse(std::string_view list) {
    std::vector<FileFilter> filters;
    std::vector<std::string> parts = split(list, '|');
    // Name and patterns are read in pairs, and a final name without patterns is ignored. For
    // "Text|*.txt;*.TXT||", the parts are "Text", "*.txt;*.TXT", "", "": the pair at 0 is read,
    // and the empty name at 2 stops the loop.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty()) {
            break;  // the "||" that ends the list
        }
        FileFilter filter{parts[i], {}};
        for (std::string pattern : split(parts[i + 1], ';')) {
            // Spaces around each pattern are removed; empty patterns, and filters left without any
            // pattern, are dropped.
            pattern.erase(0, pattern.find_first_not_of(' '));
            pattern.erase(pattern.find_last_not_of(' ') + 1);
            if (!pattern.empty()) {
                filter.patterns.push_back(pattern);
            }
        }
        if (!filter.patterns.empty()) {
            filters.push_back(std::move(filter));
        }
    }
    // This guarantees at least one filter, which callers index without checking.
    if (filters.empty()) {
        filters.push_back({"All Files", {"*"}});
    }
    return filters;
}

}  // namespace windows::html
