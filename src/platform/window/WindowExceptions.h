#pragma once

// Failures of the event layer that the central exception tree has no class for.

#include <string_view>

#include "support/exceptions/Exception.h"

namespace exceptions {

/// The WM_COPYDATA transport failed: the socket could not be served, or a delivery could not be made.
class DeliveryException : public Exception {
  public:
    explicit DeliveryException(std::string_view text) noexcept : Exception(text) {}
};

/// No running application was found to deliver to (no socket, or none that accepts a connection).
class NoApplicationException : public DeliveryException {
  public:
    explicit NoApplicationException(std::string_view text) noexcept : DeliveryException(text) {}
};

/// The application accepted the frame but did not answer within the client's time-out.
class DeliveryTimeoutException : public DeliveryException {
  public:
    explicit DeliveryTimeoutException(std::string_view text) noexcept : DeliveryException(text) {}
};

/// The named mutex's lock file could not be opened or locked (other than being held elsewhere).
class NamedMutexException : public Exception {
  public:
    explicit NamedMutexException(std::string_view text) noexcept : Exception(text) {}
};

}  // namespace exceptions
