#pragma once

#include <string_view>

#include "support/exceptions/Exception.h"

namespace exceptions {

/// Listing the processes failed. Carries the system's error code (errno; 0 when no system call
/// failed), so that a caller can tell a passing shortage of resources from a fault: errno itself may
/// change while the exception unwinds.
class ProcessEnumeratorException : public Exception {
  public:
    explicit ProcessEnumeratorException(std::string_view text, int errorCode = 0) noexcept
        : Exception(text), _errorCode(errorCode) {}

    int errorCode() const noexcept { return _errorCode; }

  private:
    int _errorCode;
};

/// The process list itself could not be read.
class ProcessEnumeratorImplException : public ProcessEnumeratorException {
  public:
    using ProcessEnumeratorException::ProcessEnumeratorException;
};

/// A listed process could not be opened for another reason than a denied access.
class ProcessCollectorException : public ProcessEnumeratorException {
  public:
    using ProcessEnumeratorException::ProcessEnumeratorException;
};

}  // namespace exceptions
