#pragma once

#include <cstdint>

#include "platform/keyboard/HotKey.h"
#include "platform/window/MessageLoop.h"

namespace windows::devices::keyboard {

/// A global hotkey of an X11 desktop: the key is grabbed on the root window of GTK's display, and its
/// presses are posted to the window as WM_HOTKEY through the loop. The configuration's modifier bits
/// become Mod1 (Alt), Control, Shift and Mod4 (Windows); the combination is grabbed with and without
/// Caps Lock and Num Lock, so neither lock stops it. On a Wayland session no program can grab keys:
/// registering fails and says what to use instead. Needs DesktopDisplay::open() first.
class X11HotKey : public HotKey {
  public:
    static constexpr const char* kTaken =
        "The key combination is already taken by another program (X error BadAccess).";
    static constexpr const char* kNoKeysym = "The key is not one that can be used as a hotkey.";
    static constexpr const char* kNotOnLayout = "The keyboard layout has no key for it.";
    static constexpr const char* kWayland =
        "This desktop session runs on Wayland, where programs cannot grab keys for the whole desktop. "
        "Open the window from the tray icon's menu instead.";

    explicit X11HotKey(windows::window::MessageLoop& loop);
    ~X11HotKey() override;
    X11HotKey(const X11HotKey&) = delete;
    X11HotKey& operator=(const X11HotKey&) = delete;

    void registerHotKey(windows::window::WindowHandle window, std::int32_t id, std::uint32_t modifiers,
                        std::uint32_t virtualKey) override;
    void unregisterHotKey() override;
    bool isRegistered() const override { return _registered; }

    /// Called by the display's event filter for every key press on the root window: true when it
    /// was this hotkey, which is then posted.
    bool keyPressed(unsigned keycode, unsigned state);

  private:
    void _ungrab();

    windows::window::MessageLoop& _loop;
    bool _registered = false;
    bool _filtering = false;
    windows::window::WindowHandle _window = 0;
    std::int32_t _id = 0;
    std::uint32_t _modifiers = 0;
    std::uint32_t _virtualKey = 0;
    unsigned _keycode = 0;
    unsigned _xModifiers = 0;
};

}  // namespace windows::devices::keyboard
