/*
 * Turns the arguments after the program name into a YarrowOptions value, or throws
 * exceptions::IllegalArgumentException with a one-line reason at the first problem. The first
 * argument picks the command. The rest are scanned left to right, with options and message names
 * mixed freely. Checks that need the whole line, such as train needing a class and a message, run
 * after the scan.
 */
#include "tools/YarrowOptions.h"

#include <utility>

#include "support/exceptions/Exceptions.h"

namespace tools {
namespace {

// Every rejection passes through here, so each reason reaches the caller as the exception text,
// which the tests compare word for word.
[[noreturn]] void refuse(const std::string& reason) {
    throw exceptions::IllegalArgumentException(reason);
}

// Accepts exactly one character from '1' to '7' and returns its value, so "6" gives 6; "0", "8"
// and the two-character "4x" are refused with the text quoted back.
std::int32_t cutoffPosition(const std::string& text) {
    if (text.size() != 1 || text[0] < '1' || text[0] > '7') {
        refuse("--cutoff takes a position from 1 to 7, not '" + text + "'");
    }
    return text[0] - '0';
}

}  // namespace

YarrowOptions YarrowOptions::parse(std::vector<std::string> arguments) {
    YarrowOptions options;
    if (arguments.empty()) {
        refuse("no command given");
    }
    const std::string& command = arguments[0];
    // A help request in the command position returns the defaults untouched, and their command is
    // already kHelp.
    if (command == "--help" || command == "-h" || command == "help") {
        return options;
    }
    if (command == "classify") {
        options.command = Command::kClassify;
    } else if (command == "train") {
        options.command = Command::kTrain;
    } else if (command == "info") {
        options.command = Command::kInfo;
    } else {
        refuse("unknown command '" + command + "'");
    }

    bool onlyNames = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Consumes the following argument by advancing i, so a value is never also read as a
        // message or option, even when it starts with '-', as in "--training -".
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size()) {
                refuse(argument + " needs a value");
            }
            return arguments[++i];
        };
        const auto only = [&](Command allowed) {
            if (options.command != allowed) {
                refuse(argument + " does not apply to " + command);
            }
        };
        // After "--", and for "-", an empty argument or anything not starting with '-', the
        // argument is a message name; names and options may interleave in any order.
        if (onlyNames || argument == kStandardInput || argument.empty() || argument[0] != '-') {
            options.messages.push_back(std::move(arguments[i]));  // a long list is not held twice
        } else if (argument == "--") {
            onlyNames = true;
        } else if (argument == "--help" || argument == "-h") {
            options.command = Command::kHelp;
            return options;
        } else if (argument == "--training") {
            options.training = value();
        } else if (argument == "--cutoff") {
            only(Command::kClassify);
            options.cutoff = cutoffPosition(value());
        } else if (argument == "--pop3") {
            only(Command::kClassify);
            options.pop3 = true;
        } else if (argument == "--raw") {
            only(Command::kClassify);
            options.raw = true;
        } else if (argument == "--good" || argument == "--spam") {
            only(Command::kTrain);
            // Dropping the two dashes gives "good" or "spam"; repeating the same one is accepted,
            // while giving both is refused.
            const std::string trainClass = argument.substr(2);
            if (!options.trainClass.empty() && options.trainClass != trainClass) {
                refuse("give either --good or --spam");
            }
            options.trainClass = trainClass;
        } else {
            refuse("unknown option '" + argument + "'");
        }
    }

    // The class is checked before the messages, so "train m" is refused for the missing class
    // rather than anything else.
    if (options.command == Command::kTrain) {
        if (options.trainClass.empty()) {
            refuse("train needs --good or --spam");
        }
        if (options.messages.empty()) {
            refuse("train needs at least one message");
        }
    }
    if (options.command == Command::kInfo && !options.messages.empty()) {
        refuse("info takes no messages");
    }
    // Classify given no names reads one message from standard input.
    if (options.command == Command::kClassify && options.messages.empty()) {
        options.messages.push_back(kStandardInput);
    }
    return options;
}

}  // namespace tools
