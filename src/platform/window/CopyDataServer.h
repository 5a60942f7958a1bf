#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/window/MessageLoop.h"
#include "platform/window/Messages.h"

namespace windows::window {

/// Serves WM_COPYDATA to one window over a Unix-domain stream socket, `folder`/<handle in decimal>.sock
/// (the delivery protocol, DeliveryProtocol.h and docs/delivery-protocol.md): each complete frame is
/// delivered to the window procedure as WM_COPYDATA with lParam pointing at a CopyDataStruct, and the
/// procedure's result is written back. A connection may carry several frames in turn.
///
/// Frames are read asynchronously on the message loop, so a slow or stalled client holds up nobody.
/// A frame that is short, announces more than CopyDataFrame::kMaxPayload bytes, or comes from another
/// user is refused: one line goes to the log (standard error by default) and the connection is closed.
/// The socket file is removed on destruction; a file left at the same path by a dead process is
/// replaced, and sockets of other dead processes in the folder are cleared away on start.
///
/// The window must outlive the server (Window::serveCopyData ties the two); the loop is used, not owned.
/// User-interface thread only.
class CopyDataServer {
  public:
    using Log = std::function<void(const std::string& line)>;

    /// The text of DeliveryException when the socket cannot be served: this, the path, ": ", the reason.
    static constexpr const char* kServeFailedText = "Could not serve mail deliveries on the socket ";

    /// Raises DeliveryException when the socket cannot be served.
    CopyDataServer(MessageLoop& loop, WindowHandle window, const std::string& folder);
    CopyDataServer(MessageLoop& loop, WindowHandle window, const std::string& folder, Log log);
    ~CopyDataServer();
    CopyDataServer(const CopyDataServer&) = delete;
    CopyDataServer& operator=(const CopyDataServer&) = delete;

    const std::string& socketPath() const;
    /// "<handle in decimal>.sock" (delivery::socketName).
    static std::string socketName(WindowHandle window);

    /// Accepts deliveries only from processes of `uid` instead of the server's own user.
    void allowOnlyUserForTesting(std::uint32_t uid);

  private:
    struct State;
    std::unique_ptr<State> _state;
};

}  // namespace windows::window
