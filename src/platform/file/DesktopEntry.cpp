/*
 * Parses the text of a desktop file, line by line, into a map of the keys of its "[Desktop Entry]"
 * group, and takes apart command lines to name the program they start. parse uses trimmed for keys
 * and values and unescaped for values. program splits a command line with arguments and skips an
 * env prefix. parse fills the map once, and value only reads it afterwards.
 */
#include "platform/file/DesktopEntry.h"

#include <sstream>
#include <vector>

namespace windows::file {
namespace {

constexpr const char* kGroup = "[Desktop Entry]";
constexpr const char* kBlanks = " \t";

// Strips spaces and tabs at both ends; text made only of blanks gives "".
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// An unknown escape keeps both characters, and a backslash at the very end is kept as it is. For
// example, "a\sb\x" becomes "a b\x".
std::string unescaped(const std::string& value) {
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        switch (value[++i]) {
            case 's':
                text += ' ';
                break;
            case 'n':
                text += '\n';
                break;
            case 't':
                text += '\t';
                break;
            case 'r':
                text += '\r';
                break;
            case '\\':
                text += '\\';
                break;
            default:
                text += '\\';
                text += value[i];
                break;
        }
    }
    return text;
}

// Splits a command line into its arguments: blanks separate, double quotes group, and inside them a
// backslash takes the next character literally.
std::vector<std::string> arguments(const std::string& commandLine) {
    std::vector<std::string> result;
    std::string current;
    // inArgument marks that a word has begun, so an empty quoted pair still yields an empty
    // argument. For example, a "b c" "" gives "a", "b c" and "".
    bool inArgument = false;
    bool quoted = false;
    for (std::size_t i = 0; i < commandLine.size(); ++i) {
        const char c = commandLine[i];
        // A quote can start in the middle of a word and join it: x"y z" gives "xy z". Outside
        // quotes, a backslash is an ordinary character.
        if (quoted) {
            // A backslash that is the last character of the line is added literally.
            if (c == '\\' && i + 1 < commandLine.size()) {
                current += commandLine[++i];
            } else if (c == '"') {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == ' ' || c == '\t') {
            if (inArgument) {
                result.push_back(current);
                current.clear();
                inArgument = false;
            }
        } else {
            inArgument = true;
            if (c == '"') {
                quoted = true;
            } else {
                current += c;
            }
        }
    }
    if (inArgument) {
        result.push_back(current);
    }
    return result;
}

}  // namespace

// Only lines below a "[Desktop Entry]" header count. Any other header ends the group, and a later
// "[Desktop Entry]" header starts it again.
DesktopEntry DesktopEntry::parse(const std::string& text) {
    DesktopEntry entry;
    std::istringstream lines(text);
    std::string line;
    bool inGroup = false;
    while (std::getline(lines, line)) {
        // Dropping the CR makes a file with CR LF line ends parse like one with LF ends.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::string content = trimmed(line);
        // A comment is a line whose first character, after leading blanks, is '#'.
        if (content.empty() || content.front() == '#') {
            continue;
        }
        if (content.front() == '[') {
            inGroup = content == kGroup;
            continue;
        }
        const auto equals = content.find('=');
        if (!inGroup || equals == std::string::npos) {
            continue;
        }
        // Key and value are trimmed around '='. The value is trimmed before it is unescaped, so a
        // trailing "\s" survives as a space.
        const std::string key = trimmed(content.substr(0, equals));
        // The first occurrence of a key counts; later duplicates are errors of the file.
        if (!key.empty()) {
            entry._values.emplace(key, unescaped(trimmed(content.substr(equals + 1))));
        }
    }
    return entry;
}

std::optional<std::string> DesktopEntry::value(const std::string& key) const {
    const auto found = _values.find(key);
    if (found == _values.end()) {
        return std::nullopt;
    }
    return found->second;
}

// For example, "env A=1 /usr/bin/foo --x" gives "/usr/bin/foo", while "env A=1" and an empty line
// give "".
std::string DesktopEntry::program(const std::string& commandLine) {
    const std::vector<std::string> words = arguments(commandLine);
    std::size_t first = 0;
    if (!words.empty() && (words[0] == "env" || words[0] == "/usr/bin/env")) {
        first = 1;
        while (first < words.size() && words[first].find('=') != std::string::npos) {
            ++first;
        }
    }
    return first < words.size() ? words[first] : std::string();
}

}  // namespace windows::file
