#pragma once

#include <memory>
#include <string>

#include "platform/window/MessageLoop.h"
#include "platform/window/Messages.h"

namespace windows::window {

class CopyDataServer;

/// A window of the event layer: a handle in the loop's table and a window procedure. The application's
/// windows derive from it and override WindowProc, passing what they do not handle to DefWindowProc.
///
/// A window exists from create() (or the start of runModal) until destroy(); while it exists it
/// receives sent and posted messages, its timers' WM_TIMER and, once serveCopyData was called, every
/// mail delivery as WM_COPYDATA. The loop is used, not owned. User-interface thread only.
class Window {
  public:
    /// runModal's result for a window that ended without endModal.
    static constexpr LRESULT kEndedWithoutResult = -1;

    explicit Window(MessageLoop& loop);
    /// Ends the window silently (no WM_DESTROY: the derived part is gone already). A derived class that
    /// wants its WM_DESTROY calls destroy() in its own destructor.
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    /// Gives the window its handle. A window that exists keeps its handle.
    void create();
    /// Ends the window: WM_DESTROY, then WM_NCDESTROY, then the handle is gone, its timers stopped, its
    /// delivery socket removed and its modal run (if any) ended. Does nothing for a window that does
    /// not exist, also when called again from within its own WM_DESTROY.
    void destroy();
    bool exists() const { return _handle != 0; }
    /// 0 while the window does not exist.
    WindowHandle handle() const { return _handle; }

    /// Runs the window modally, as a dialog's DoModal: creates it if needed, sends WM_INITDIALOG, runs
    /// a nested loop until endModal or the window's end, destroys the window and returns the result
    /// given to endModal (kEndedWithoutResult if none). Every other event keeps flowing meanwhile.
    /// An exception of WM_INITDIALOG's handler ends the window and reaches the caller.
    LRESULT runModal();
    /// Ends the modal run in progress with `result`; it returns once the current dispatch is over.
    /// Without a modal run it does nothing.
    void endModal(LRESULT result);
    bool isInModalRun() const { return _inModalRun; }

    /// Serves WM_COPYDATA to this window on `folder`/<handle>.sock until the window ends (see
    /// CopyDataServer). Raises DeliveryException when the socket cannot be served.
    void serveCopyData(const std::string& folder);
    /// The socket's path while it is served, else empty.
    std::string copyDataSocketPath() const;

    /// The window procedure. The base passes everything to DefWindowProc.
    virtual LRESULT WindowProc(MessageId message, WPARAM wParam, LPARAM lParam);
    /// The default processing: WM_CLOSE ends the modal run with IDCANCEL (destroys the window when it
    /// runs no modal loop); WM_QUERYENDSESSION answers 1 (the session may end); all else answers 0.
    LRESULT DefWindowProc(MessageId message, WPARAM wParam, LPARAM lParam);

  protected:
    MessageLoop& loop() const { return _loop; }

  private:
    void _release();

    MessageLoop& _loop;
    WindowHandle _handle = 0;
    bool _destroying = false;
    bool _inModalRun = false;
    bool _modalEnded = false;
    LRESULT _modalResult = kEndedWithoutResult;
    std::unique_ptr<CopyDataServer> _copyDataServer;
};

}  // namespace windows::window
