// Feeds arbitrary text to DesktopEntry, as a desktop file found on the system. The first byte chooses
// how to read the rest: as a desktop file, whose values must read the same with LF and with CR LF line
// ends and whose Exec and TryExec values are taken apart; or as a command line, whose program must be
// the same word again when written back in double quotes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "platform/file/DesktopEntry.h"

namespace {

using windows::file::DesktopEntry;

// The text of every line before its first '=': the keys the file may define.
std::set<std::string> candidateKeys(const std::string& text) {
    std::set<std::string> keys{"Exec", "TryExec", "Name", "Icon"};
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) {
            const std::size_t first = line.find_first_not_of(" \t");
            const std::size_t last = line.find_last_not_of(" \t", equals == 0 ? 0 : equals - 1);
            if (first != std::string::npos && last != std::string::npos && first <= last && last < equals) {
                keys.insert(line.substr(first, last - first + 1));
            }
        }
        start = end + 1;
    }
    return keys;
}

void checkDesktopFile(const std::string& input) {
    std::string lf;
    for (const char c : input) {
        if (c != '\r') {
            lf += c;
        }
    }
    std::string crlf;
    for (const char c : lf) {
        crlf += c == '\n' ? "\r\n" : std::string(1, c);
    }
    const DesktopEntry entry = DesktopEntry::parse(lf);
    const DesktopEntry same = DesktopEntry::parse(crlf);
    DesktopEntry::parse(input);
    for (const std::string& key : candidateKeys(lf)) {
        if (entry.value(key) != same.value(key)) {
            std::abort();
        }
    }
    for (const char* key : {"Exec", "TryExec"}) {
        if (const auto value = entry.value(key);
            value && DesktopEntry::program(*value).size() > value->size()) {
            std::abort();
        }
    }
}

void checkCommandLine(const std::string& word) {
    if (DesktopEntry::program(word).size() > word.size()) {
        std::abort();
    }
    if (word == "env" || word == "/usr/bin/env") {
        return;  // a program of that name is taken as the env prefix, quoted or not
    }
    std::string quoted = "\"";
    for (const char c : word) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    quoted += "\" --option \"an argument\"";
    if (DesktopEntry::program(quoted) != word) {
        std::abort();
    }
    // After env, a word holding '=' is a variable, quoted or not.
    if (word.find('=') == std::string::npos && DesktopEntry::program("env A=1 B=2 " + quoted) != word) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        checkCommandLine(text);
    } else {
        checkDesktopFile(text);
    }
    return 0;
}
