#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/debug/AssertionHandler.h"

namespace debug::testing {

/// An assertion handler for tests: keeps every assertion text it is given. Install it with an
/// AssertionHandlerInitializer to check that code raises (or does not raise) assertions.
class RecordingAssertionHandler : public AssertionHandler {
  public:
    explicit RecordingAssertionHandler(std::string contact = "help@example.org")
        : _contact(std::move(contact)) {}

    void report(const std::string& assertionText) override { reports.push_back(assertionText); }
    std::string contact() const override { return _contact; }

    std::vector<std::string> reports;

  private:
    std::string _contact;
};

}  // namespace debug::testing
