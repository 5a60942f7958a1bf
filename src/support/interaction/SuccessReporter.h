#pragma once

#include <string>

namespace util::interaction {

/// Tells the user that an operation succeeded. Implementations must not raise.
class SuccessReporter {
  public:
    virtual ~SuccessReporter() = default;
    virtual void report(const std::string& text) = 0;
};

}  // namespace util::interaction
