#pragma once

#include <string>

namespace util::interaction {

/// Shows an informative text to the user. Implementations must not raise.
class MessageReporter {
  public:
    virtual ~MessageReporter() = default;
    virtual void report(const std::string& text) = 0;
};

}  // namespace util::interaction
