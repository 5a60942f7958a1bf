#pragma once

#include <string>

namespace util::interaction {

/// Reports that something other than an exception of the program's tree escaped an operation (the
/// catch (...) case). Implementations must not raise.
class DotDotDotExceptionReporter {
  public:
    virtual ~DotDotDotExceptionReporter() = default;
    virtual void report(const std::string& methodName, const std::string& sourceFile, int line) = 0;
};

}  // namespace util::interaction
