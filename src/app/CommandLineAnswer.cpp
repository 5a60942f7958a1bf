/*
 * Answers `--help` with the usage text and `--version` with a version line, but only when that
 * flag is the sole argument after the program name.
 */
#include "app/CommandLineAnswer.h"

std::optional<std::string> CommandLineAnswer::forArguments(const std::vector<std::string>& arguments,
                                                           std::string_view version) {
    // Zero extra arguments or more than one extra argument always means a normal start.
    if (arguments.size() != 2) {
        return std::nullopt;
    }
    if (arguments[1] == "--help") {
        return std::string(kUsage);
    }
    if (arguments[1] == "--version") {
        return "Yarrow Spam Filter " + std::string(version) + "\n";
    }
    return std::nullopt;
}
