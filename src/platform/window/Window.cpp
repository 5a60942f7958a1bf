/*
 * Implements the window lifecycle: create attaches the window to the loop for a handle, destroy
 * sends WM_DESTROY and WM_NCDESTROY and then releases the handle and delivery server, and the
 * destructor releases without messages. runModal runs a nested loop until endModal sets its flag
 * or the handle goes, then destroys the window. The flags _destroying, _inModalRun and _modalEnded
 * keep nested or repeated calls from these paths harmless.
 */
#include "platform/window/Window.h"

#include "platform/window/CopyDataServer.h"
#include "support/debug/Assertion.h"

namespace windows::window {

Window::Window(MessageLoop& loop) : _loop(loop) {}

Window::~Window() {
    _release();
}

void Window::create() {
    if (_handle == 0) {
        _handle = _loop.attach(*this);
    }
}

// _destroying makes a destroy() from within WM_DESTROY or WM_NCDESTROY return at once instead of
// sending those messages again.
void Window::destroy() {
    if (_handle == 0 || _destroying) {
        return;
    }
    _destroying = true;
    // The handle must go even when a handler of the last messages throws; the exception goes on.
    struct Release {
        Window& window;
        ~Release() {
            window._release();
            window._destroying = false;
        }
    } release{*this};
    // Both messages are sent while the handle is still valid, so their handlers can still use it.
    WindowProc(WM_DESTROY, 0, 0);
    WindowProc(WM_NCDESTROY, 0, 0);
}

void Window::_release() {
    // The socket goes first: no delivery may reach a window that is being taken apart.
    _copyDataServer.reset();
    if (_handle != 0) {
        _loop.detach(_handle);
        _handle = 0;
    }
}

// A nested call returns kEndedWithoutResult in builds where the assertion does not stop the
// program.
LRESULT Window::runModal() {
    DEBUG_ASSERT_DESCRIBED(!_inModalRun, "A window runs one modal loop at a time.");
    if (_inModalRun) {
        return kEndedWithoutResult;
    }
    create();
    _inModalRun = true;
    _modalEnded = false;
    _modalResult = kEndedWithoutResult;
    try {
        WindowProc(WM_INITDIALOG, 0, 0);
        // The run also ends when the handle is released, for example when a close request destroys
        // the window without endModal.
        _loop.runUntil([this] { return _modalEnded || _handle == 0; });
    } catch (...) {
        // The flag is cleared before destroy(), so a WM_CLOSE during teardown destroys the window
        // instead of trying to end the run.
        _inModalRun = false;
        try {
            destroy();
        } catch (...) {
            DEBUG_ASSERT_DESCRIBED(false, "WM_DESTROY failed while a failed modal run ended.");
        }
        throw;
    }
    _inModalRun = false;
    // Read before destroy(): with _inModalRun already false, endModal from WM_DESTROY handlers
    // cannot change the result.
    const LRESULT result = _modalResult;
    destroy();
    return result;
}

void Window::endModal(LRESULT result) {
    // The first endModal of a run wins; later calls are ignored.
    if (!_inModalRun || _modalEnded) {
        return;
    }
    _modalEnded = true;
    _modalResult = result;
}

void Window::serveCopyData(const std::string& folder) {
    DEBUG_ASSERT_DESCRIBED(_handle != 0, "Only a window that exists serves deliveries.");
    if (_handle == 0) {
        return;
    }
    // The old server goes first; for the same folder its socket has the same path as the new one.
    _copyDataServer.reset();
    _copyDataServer = std::make_unique<CopyDataServer>(_loop, _handle, folder);
}

std::string Window::copyDataSocketPath() const {
    return _copyDataServer ? _copyDataServer->socketPath() : std::string();
}

LRESULT Window::WindowProc(MessageId message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(message, wParam, lParam);
}

LRESULT Window::DefWindowProc(MessageId message, WPARAM, LPARAM) {
    switch (message) {
        case WM_CLOSE:
            if (_inModalRun) {
                endModal(IDCANCEL);
            } else {
                destroy();
            }
            return 0;
        case WM_QUERYENDSESSION:
            return 1;
        default:
            return 0;
    }
}

}  // namespace windows::window
