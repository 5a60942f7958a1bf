#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "platform/window/MessageLoop.h"

namespace windows::window {

/// The message loop over GLib's main context of the thread that builds it (the thread-default context,
/// which is the global default context on the main thread, so GIO, libsoup and GTK sources share it).
///
/// Queued messages come from one source that may be dispatched recursively, and so do the timers: a
/// modal window opened inside a handler still sees later messages and timer ticks, as on Windows.
/// Start-up builds one instance on the user-interface thread; it must outlive every window.
class MessageLoopImpl : public MessageLoop {
  public:
    MessageLoopImpl();
    ~MessageLoopImpl() override;
    MessageLoopImpl(const MessageLoopImpl&) = delete;
    MessageLoopImpl& operator=(const MessageLoopImpl&) = delete;

    WindowHandle attach(Window& window) override;
    void detach(WindowHandle handle) override;
    bool isWindow(WindowHandle handle) const override;
    bool destroyWindow(WindowHandle handle) override;

    LRESULT sendMessage(WindowHandle handle, MessageId message, WPARAM wParam, LPARAM lParam) override;
    LRESULT deliver(WindowHandle handle, MessageId message, WPARAM wParam, LPARAM lParam) noexcept override;
    bool postMessage(WindowHandle handle, MessageId message, WPARAM wParam, LPARAM lParam) override;
    void broadcastMessage(MessageId message, WPARAM wParam, LPARAM lParam) override;
    MessageId registerWindowMessage(std::string_view name) override;

    bool setTimer(WindowHandle handle, TimerId id, unsigned intervalMs) override;
    bool killTimer(WindowHandle handle, TimerId id) override;

    void runUntil(const std::function<bool()>& done) override;
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) override;

  private:
    struct Posted {
        WindowHandle handle;
        MessageId message;
        WPARAM wParam;
        LPARAM lParam;
    };
    struct Glib;

    static WindowHandle _nextHandle();
    void _deliverNextPosted();

    std::unique_ptr<Glib> _glib;
    std::unordered_map<WindowHandle, Window*> _windows;
    std::deque<Posted> _posted;
};

}  // namespace windows::window
