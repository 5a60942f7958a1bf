#pragma once

#include <string_view>

namespace windows::devices::keyboard {

/// How this desktop session lets a program have global hotkeys: an X11 session lets it grab keys on
/// the root window (X11HotKey); a Wayland session does not, and only the desktop's GlobalShortcuts
/// portal can give them (PortalHotKey). A session without an X11 display is treated as one without
/// grabs too: a portal may still be on its session bus.
class HotKeySession {
  public:
    enum class Kind { kX11, kPortal };

    /// From $WAYLAND_DISPLAY, $XDG_SESSION_TYPE and $DISPLAY (empty when unset).
    static Kind choose(std::string_view waylandDisplay, std::string_view sessionType,
                       std::string_view display);
    /// choose() over this process's environment.
    static Kind fromEnvironment();
};

}  // namespace windows::devices::keyboard
