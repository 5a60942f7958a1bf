/*
 * Builds and delivers failed-assertion reports. raiseAssertion asks the installed handler first;
 * if it wants to break, SIGTRAP is raised and nothing is reported. Otherwise the text is composed
 * from the expression, the source name, the local time and a contact, which is the handler's or
 * "the developers". reportAssertionText hands that text to the handler and falls back to standard
 * output plus an appended "assertion.txt". Both entry points are noexcept and swallow exceptions,
 * so an assertion may fire in destructors.
 */
#include "support/debug/Assertion.h"

#include <csignal>
#include <ctime>
#include <fstream>
#include <iostream>

#include "support/debug/AssertionHandler.h"

namespace debug {
namespace {

constexpr const char* kRule = "----------------------------------------\n";
constexpr const char* kFallbackLog = "assertion.txt";

// The C library's fixed 24-character form, e.g. "Sat Dec 12 17:25:24 2026".
std::string localTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The reentrant forms fill caller-owned storage instead of shared static buffers.
    localtime_r(&now, &local);
    // asctime's form needs 26 bytes, counting its newline and terminator, so 32 is enough.
    char buffer[32] = {};
    if (asctime_r(&local, buffer) == nullptr) {
        return "?";
    }
    std::string text = buffer;
    // Strips the newline asctime appends, so the "Occurred:" line ends only once.
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

}  // namespace

std::string sourceName(const char* path) {
    const std::string text = path != nullptr ? path : "";
    // Both separators are searched, so POSIX and Windows paths reduce the same way.
    const auto slash = text.find_last_of("/\\");
    const std::string file = slash == std::string::npos ? text : text.substr(slash + 1);
    // Cuts at the first dot, so "a.b.cpp" becomes "a". Without a dot, find gives npos and the
    // whole name is kept.
    return file.substr(0, file.find('.'));
}

std::string composeAssertionText(const std::string& expression, const char* description,
                                 const std::string& sourceFile, int line, const std::string& occurred,
                                 const std::string& contact) {
    std::string text = kRule;
    text += "Assertion failed. Message: " + expression + "\n";
    if (description != nullptr) {
        text += "Description: " + std::string(description) + "\n";
    }
    text += "File: " + sourceFile + "\nLine: " + std::to_string(line) + "\nOccurred: " + occurred + "\n\n";
    text += "Please contact " + contact + " and include this message.\n";
    text += "Thank you for helping us improve the software.\n";
    text += kRule;
    text += "\n";
    return text;
}

void raiseAssertion(const char* expression, const char* description, const char* sourceFile,
                    int line) noexcept {
    AssertionHandler* handler = installedAssertionHandler();
    // The break path returns before composing anything, so nothing is printed or logged.
    if (handler != nullptr && handler->shouldBreak()) {
        std::raise(SIGTRAP);
        return;
    }
    try {
        // Inside the try, an exception from the handler's contact() or from allocation is
        // swallowed like any other.
        const std::string contact = handler != nullptr ? handler->contact() : "the developers";
        reportAssertionText(composeAssertionText(expression != nullptr ? expression : "", description,
                                                 sourceName(sourceFile), line, localTimeText(), contact));
    } catch (...) {
        // Out of memory while composing: there is nothing left to report with.
    }
}

void reportAssertionText(const std::string& text) noexcept {
    AssertionHandler* handler = installedAssertionHandler();
    if (handler != nullptr) {
        try {
            handler->report(text);
            return;
        } catch (...) {
            // A handler that fails must not turn a check into a crash (assertions sit in destructors
            // and noexcept code too); the text goes where it would go without a handler.
        }
    }
    std::cout << text << std::flush;
    // Append mode keeps earlier reports, and binary mode writes the newlines as they are.
    std::ofstream log(kFallbackLog, std::ios::binary | std::ios::app);
    log << text;
}

}  // namespace debug
