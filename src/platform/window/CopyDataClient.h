#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/window/Messages.h"

namespace windows::window {

/// Delivers one WM_COPYDATA frame to a running application over its socket and returns the window
/// procedure's answer (docs/delivery-protocol.md). Every send uses a connection of its own. Blocking,
/// bounded by the time-out; usable from any thread and any process of the same user (`yarrow send`,
/// tests).
class CopyDataClient {
  public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{30000};

    /// How the texts of its exceptions begin (docs/delivery-protocol.md lists them whole).
    static constexpr const char* kNotRunningText = "Yarrow Spam Filter is not running: ";
    static constexpr const char* kNoListenerText = "No application answers on the socket ";
    static constexpr const char* kNoAnswerInTimeText = "The application on the socket ";
    static constexpr const char* kDeliveryFailedText = "The delivery to the application on the socket ";

    /// A client of the application serving `socketPath`.
    explicit CopyDataClient(std::string socketPath, std::chrono::milliseconds timeout = kDefaultTimeout);

    /// A client of the running application: the socket in `folder` that accepts a connection (the most
    /// recent one if, unexpectedly, several do). Raises NoApplicationException when none does.
    static CopyDataClient toRunningApplication(const std::string& folder,
                                               std::chrono::milliseconds timeout = kDefaultTimeout);
    /// toRunningApplication in the user's runtime folder (RuntimeFolder). Raises
    /// NoApplicationException when there is none, CreateFolderException when it is not safe.
    static CopyDataClient toRunningApplication(std::chrono::milliseconds timeout = kDefaultTimeout);

    const std::string& socketPath() const { return _socketPath; }

    /// Sends the frame and waits for the answer. Raises IllegalArgumentException for a payload over
    /// CopyDataFrame::kMaxPayload, NoApplicationException when nobody serves the socket,
    /// DeliveryTimeoutException when no answer came in time, and DeliveryException when the connection
    /// failed or ended without an answer (as it does for a refused frame).
    LRESULT send(std::uint64_t dwData, const void* data, std::size_t size) const;

  private:
    std::string _socketPath;
    std::chrono::milliseconds _timeout;
};

}  // namespace windows::window
