/*
 * Builds a CommandLine from argc/argv, from a ready argument list, or from one text that split()
 * cuts at blanks outside double quotes. Quotes are removed only after all arguments are cut.
 */
#include "support/util/CommandLine.h"

#include <utility>

#include "support/debug/Assertion.h"
#include "support/exceptions/Exceptions.h"
#include "support/util/StringHelper.h"

namespace util {

CommandLine::CommandLine(int argc, const char* const argv[]) {
    // Stops at argc, at a null argv or at the first null entry, whichever comes first.
    for (int i = 0; i < argc && argv != nullptr && argv[i] != nullptr; ++i) {
        _arguments.emplace_back(argv[i]);
    }
}

CommandLine::CommandLine(std::vector<std::string> arguments) : _arguments(std::move(arguments)) {}

CommandLine CommandLine::fromText(const std::string& text) {
    return CommandLine(split(text));
}

std::vector<std::string> CommandLine::split(const std::string& text) {
    using std::string;  // the assertion below reads as it always has
    // The appended blank ends the last argument like any other.
    const string line = text + " ";
    std::vector<string> arguments;
    std::size_t tokenStart = 0;
    std::size_t searchFrom = 0;
    while (tokenStart < line.size()) {
        const std::size_t blank = line.find(' ', searchFrom);
        const std::size_t quote = line.find('"', searchFrom);
        // A blank before the next quote, or no quote at all, ends the argument. In `a"b c"d e `
        // the quote at 1 comes first, its partner at 5 moves the search to 6, and the blank at 7
        // ends `a"b c"d`.
        if (quote == string::npos || blank < quote) {
            string command = line.substr(tokenStart, blank - tokenStart);
            // Repeated blanks give empty pieces, which are dropped; `""` is not empty yet, so it
            // becomes an empty argument once the quotes go.
            if (!command.empty()) {
                DEBUG_ASSERT(command.find_first_not_of(" ") != string::npos);
                arguments.push_back(std::move(command));
            }
            tokenStart = searchFrom = blank + 1;
        } else {
            const std::size_t closing = line.find('"', quote + 1);
            if (closing == string::npos) {
                // The message carries the line with its appended blank.
                throw exceptions::CommandLineConverterException(
                    "Unmatched \" found when parsing command line: " + line);
            }
            searchFrom = closing + 1;
        }
    }
    for (string& argument : arguments) {
        replaceAll(argument, "\"", "");
    }
    return arguments;
}

}  // namespace util
