#pragma once

#include <string_view>

#include "support/exceptions/Exception.h"

namespace exceptions {

/// A process could not be opened. Carries the system's error code (errno) so that callers can retry an
/// access-denied failure with fewer rights.
class OpenProcessException : public Exception {
  public:
    OpenProcessException(std::string_view text, int errorCode) noexcept
        : Exception(text), _errorCode(errorCode) {}

    int errorCode() const noexcept { return _errorCode; }

  private:
    int _errorCode;
};

}  // namespace exceptions
