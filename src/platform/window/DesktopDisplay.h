#pragma once

namespace windows::window {

/// The desktop session's display, opened for GTK on the user-interface thread. GTK's events are then
/// dispatched by the same GLib main context that MessageLoopImpl iterates, so the tray icon, the hotkeys
/// and everything else stay on the one user-interface thread.
class DesktopDisplay {
  public:
    /// Opens the display once ($DISPLAY or $WAYLAND_DISPLAY); later calls answer as the first did.
    /// False without a display to open: the program then runs with the headless tray and hotkeys.
    static bool open();
};

}  // namespace windows::window
