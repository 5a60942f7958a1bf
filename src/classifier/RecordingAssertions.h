#pragma once

// Test helper (header only, included by the tests of this folder): records the assertion reports raised
// while it lives instead of showing or logging them.

#include <string>
#include <vector>

#include "support/debug/AssertionHandler.h"

namespace brindle::classifier::testing {

class RecordingAssertions : public debug::AssertionHandler {
  public:
    RecordingAssertions() : _installer(*this) {}

    void report(const std::string& assertionText) override { texts.push_back(assertionText); }
    std::string contact() const override { return "tests"; }

    /// Whether one report names this expression, source file and line.
    bool has(const std::string& expression, const std::string& file, int line) const {
        const std::string wanted = "Assertion failed. Message: " + expression + "\n";
        const std::string where = "File: " + file + "\nLine: " + std::to_string(line) + "\n";
        for (const std::string& text : texts) {
            if (text.find(wanted) != std::string::npos && text.find(where) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    std::vector<std::string> texts;

  private:
    debug::AssertionHandlerInitializer _installer;
};

}  // namespace brindle::classifier::testing
