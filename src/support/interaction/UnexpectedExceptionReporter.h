#pragma once

#include <string>

#include "support/exceptions/Exception.h"

namespace util::interaction {

/// Reports an exception of the program's tree that escaped an operation, naming the operation
/// ("GuiDialog::OnTimer") and where it sits in the source. Implementations must not raise.
class UnexpectedExceptionReporter {
  public:
    virtual ~UnexpectedExceptionReporter() = default;
    virtual void report(const exceptions::Exception& exception, const std::string& methodName,
                        const std::string& sourceFile, int line) = 0;
};

}  // namespace util::interaction
