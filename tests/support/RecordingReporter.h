/*
 * Records each ExceptionReporter call as one line of text in a public vector per kind, so a test
 * can read exactly what was reported. Error, success and plain messages are stored as given, while
 * exception and unknown reports are flattened with their method, source file and line.
 */
#pragma once

#include <string>
#include <vector>

#include "support/interaction/ExceptionReporter.h"

namespace testsupport {

/// An ExceptionReporter for tests: keeps every report as one line of text.
class RecordingReporter : public util::interaction::ExceptionReporter {
  public:
    void reportError(const std::string& text) override { errors.push_back(text); }
    void reportSuccess(const std::string& text) override { successes.push_back(text); }
    void reportMessage(const std::string& text) override { messages.push_back(text); }
    void report(const exceptions::Exception& exception, const std::string& methodName,
                const std::string& sourceFile, int line) override {
        unexpected.push_back(methodName + " " + sourceFile + ":" + std::to_string(line) + " " +
                             exception.what());
    }
    void report(const std::string& methodName, const std::string& sourceFile, int line) override {
        unknown.push_back(methodName + " " + sourceFile + ":" + std::to_string(line));
    }

    // True only when none of the five vectors holds anything.
    bool empty() const {
        return errors.empty() && successes.empty() && messages.empty() && unexpected.empty() &&
               unknown.empty();
    }

    std::vector<std::string> errors;
    std::vector<std::string> successes;
    std::vector<std::string> messages;
    std::vector<std::string> unexpected;
    std::vector<std::string> unknown;
};

}  // namespace testsupport
