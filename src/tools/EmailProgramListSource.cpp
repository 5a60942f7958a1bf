/*
 * Parses the e-mail program list line by line. Each line is split into a lower-case key and a
 * trimmed display name, and the first mistake raises with the line's number and text.
 */
#include "tools/EmailProgramListSource.h"

#include <set>
#include <sstream>

#include "support/exceptions/Exceptions.h"
#include "support/util/FixedStream.h"
#include "support/util/StringHelper.h"

namespace tools {
namespace {

// '\r' counts as a blank, so a line ending in CRLF loses its carriage return along with its other
// trailing blanks.
constexpr const char* kBlanks = " \t\r";

[[noreturn]] void raiseAtLine(std::size_t number, const std::string& problem, const std::string& line) {
    util::FixedStream<4096> text;
    text << "Line " << static_cast<std::uint64_t>(number) << " of the e-mail program list: " << problem
         << ": '" << line << "'.";
    throw exceptions::IllegalArgumentException(text.view());
}

}  // namespace

std::vector<EmailProgramListEntry> parseEmailProgramList(const std::string& text) {
    std::vector<EmailProgramListEntry> entries;
    std::set<std::string> keys;
    std::istringstream lines(text);
    std::string line;
    // number counts every line, including skipped comments and blank lines, so an error names the
    // line as it stands in the file.
    for (std::size_t number = 1; std::getline(lines, line); ++number) {
        const std::size_t start = line.find_first_not_of(kBlanks);
        if (start == std::string::npos || line[start] == '#') {
            continue;
        }
        const std::size_t keyEnd = line.find_first_of(kBlanks, start);
        // A key on its own, even with blanks after it, leaves nameStart at npos. "mpop   " is
        // refused here, before any substr runs.
        const std::size_t nameStart =
            keyEnd == std::string::npos ? keyEnd : line.find_first_not_of(kBlanks, keyEnd);
        if (nameStart == std::string::npos) {
            raiseAtLine(number, "the program has no name", line);
        }
        const std::string key = line.substr(start, keyEnd - start);
        // Only trailing blanks are cut from the name; blanks inside it stay, as in "Claws   Mail".
        const std::string name = line.substr(nameStart, line.find_last_not_of(kBlanks) + 1 - nameStart);
        if (util::toLowerCase(key) != key) {
            raiseAtLine(number, "keys are written in lower case", line);
        }
        // The set holds every key seen so far, so a failed insert means the key is repeated.
        if (!keys.insert(key).second) {
            raiseAtLine(number, "the program is listed twice", line);
        }
        entries.emplace_back(key, name);
    }
    return entries;
}

}  // namespace tools
