#pragma once

#include <string>

namespace util::interaction {

/// Shows an error text to the user. Implementations must not raise.
class ErrorReporter {
  public:
    virtual ~ErrorReporter() = default;
    virtual void report(const std::string& text) = 0;
};

}  // namespace util::interaction
