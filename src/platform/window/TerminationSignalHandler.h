#pragma once

#include <memory>

#include "platform/window/MessageLoop.h"
#include "platform/window/Messages.h"

namespace windows::window {

/// Turns SIGTERM and SIGINT into a close request to the main window on the message loop, so that the
/// application tears down in order instead of dying mid-way. The request is what Windows sends an
/// application that is asked to close: WM_QUERYENDSESSION with lParam ENDSESSION_CLOSEAPP, then
/// WM_ENDSESSION (wParam = the answer, same lParam). If the window agreed and still exists afterwards,
/// it is destroyed, which ends its modal run. A window that answers 0 stays, and the refusal is logged
/// on standard error.
///
/// While the object lives the two signals no longer end the process by themselves; afterwards they do
/// again, unless they were held (holdUntilHandled) when it was built: then they are held again. Build it
/// on the user-interface thread; the loop is used, not owned.
class TerminationSignalHandler {
  public:
    /// Keeps SIGTERM and SIGINT pending, neither lost nor ending the process half-way, until a handler
    /// exists to act on them: the application calls this first in main, so a signal during start-up
    /// closes the main window as soon as it runs (or start-up ends first on its own). Affects the
    /// calling thread and the threads it starts afterwards.
    static void holdUntilHandled();

    TerminationSignalHandler(MessageLoop& loop, WindowHandle mainWindow);
    ~TerminationSignalHandler();
    TerminationSignalHandler(const TerminationSignalHandler&) = delete;
    TerminationSignalHandler& operator=(const TerminationSignalHandler&) = delete;

    /// Delivers the close request as a signal does. Returns true when the window is gone afterwards.
    bool requestClose(int signalNumber);

  private:
    struct Sources;

    MessageLoop& _loop;
    WindowHandle _mainWindow;
    std::unique_ptr<Sources> _sources;
};

}  // namespace windows::window
