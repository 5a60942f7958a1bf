#pragma once

// Failures of the HTML host that the central exception tree has no class for.

#include <string_view>

#include "support/exceptions/Exception.h"

namespace exceptions {

/// The page server could not listen, or the address file could not be written or read.
class PageServerException : public Exception {
  public:
    explicit PageServerException(std::string_view text) noexcept : Exception(text) {}
};

}  // namespace exceptions
