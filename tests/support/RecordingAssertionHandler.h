#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/debug/AssertionHandler.h"

namespace testsupport {

/// The assertion handler of every test: keeps each assertion text it is given. Install it with an
/// AssertionHandlerInitializer to check that code raises (or does not raise) assertions.
class RecordingAssertionHandler : public debug::AssertionHandler {
  public:
    explicit RecordingAssertionHandler(std::string contact = "help@example.org")
        : _contact(std::move(contact)) {}

    void report(const std::string& assertionText) override { reports.push_back(assertionText); }
    std::string contact() const override { return _contact; }

    /// Whether one report names this expression.
    bool reported(const std::string& expression) const { return _find("Message: " + expression + "\n", ""); }

    /// Whether one report names this expression, source name and line.
    bool has(const std::string& expression, const std::string& source, int line) const {
        return _find("Assertion failed. Message: " + expression + "\n",
                     "File: " + source + "\nLine: " + std::to_string(line) + "\n");
    }

    std::vector<std::string> reports;

  private:
    bool _find(const std::string& first, const std::string& second) const {
        for (const std::string& text : reports) {
            if (text.find(first) != std::string::npos && text.find(second) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    std::string _contact;
};

}  // namespace testsupport
