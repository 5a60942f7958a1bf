#pragma once

#include <chrono>
#include <functional>
#include <string_view>

#include "platform/window/Messages.h"

namespace windows::window {

class Window;

/// The message loop of the user-interface thread: the table of this process's windows, synchronous and
/// queued messages, timers, registered window messages and the loop runs that modal windows make.
///
/// Everything here runs on the one user-interface thread; nothing locks. Events from outside (mail
/// deliveries on a socket, timers, signals) arrive as dispatches of this loop, also while a modal
/// window runs a nested loop.
class MessageLoop {
  public:
    virtual ~MessageLoop();

    /// Enters a window into the table and returns its new handle. Called by Window::create.
    virtual WindowHandle attach(Window& window) = 0;
    /// Removes a window from the table: its timers stop and messages posted to it are dropped. Called
    /// by Window::destroy; a handle that is not in the table is ignored.
    virtual void detach(WindowHandle handle) = 0;
    /// True while `handle` names a window of this loop.
    virtual bool isWindow(WindowHandle handle) const = 0;
    /// Ends a window as Window::destroy does. False when `handle` names no window.
    virtual bool destroyWindow(WindowHandle handle) = 0;

    /// Calls the window procedure at once and returns its result; 0 when `handle` names no window.
    /// An exception of the procedure reaches the caller.
    virtual LRESULT sendMessage(WindowHandle handle, MessageId message, WPARAM wParam, LPARAM lParam) = 0;
    /// sendMessage for events that come from the loop itself (a socket, a timer, a signal), where no
    /// caller could catch: an exception that escapes the procedure is reported as an assertion, and the
    /// result is 0.
    virtual LRESULT deliver(WindowHandle handle, MessageId message, WPARAM wParam,
                            LPARAM lParam) noexcept = 0;
    /// Queues the message; the loop delivers queued messages one at a time, in order. False when
    /// `handle` names no window.
    virtual bool postMessage(WindowHandle handle, MessageId message, WPARAM wParam, LPARAM lParam) = 0;
    /// postMessage to every window of the loop (Win32's HWND_BROADCAST).
    virtual void broadcastMessage(MessageId message, WPARAM wParam, LPARAM lParam) = 0;
    /// The process-wide number of a named message, from kFirstRegisteredMessage on: the same name
    /// (compared without regard to ASCII case, as Windows does) gives the same number. Raises
    /// RegisterMessageException for an empty name or when the range is used up.
    virtual MessageId registerWindowMessage(std::string_view name) = 0;

    /// Starts or restarts timer `id` of the window: WM_TIMER (wParam = id, lParam = 0) every
    /// `intervalMs` milliseconds, at least 10, until killTimer or the window ends. False, with errno
    /// EBADF, when `handle` names no window.
    virtual bool setTimer(WindowHandle handle, TimerId id, unsigned intervalMs) = 0;
    /// Stops a timer. False when the window has no such timer.
    virtual bool killTimer(WindowHandle handle, TimerId id) = 0;

    /// Runs the loop until `done` answers true; it is asked after every dispatch. Nested calls are
    /// allowed (that is what a modal window inside a modal window does).
    virtual void runUntil(const std::function<bool()>& done) = 0;
    /// runUntil, giving up after `limit`. False when it gave up.
    virtual bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) = 0;
};

}  // namespace windows::window
