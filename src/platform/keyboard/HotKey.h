#pragma once

#include <cstdint>
#include <string_view>

#include "platform/window/Messages.h"

namespace windows::devices::keyboard {

/// One global hotkey of the main window. While registered, pressing the combination anywhere on the
/// desktop posts WM_HOTKEY to the window (wParam = id, lParam = makeLParam(modifiers, key)).
/// Destroying a registered hotkey unregisters it. User-interface thread only.
class HotKey {
  public:
    /// Modifier bits, as the configuration stores them.
    static constexpr std::uint32_t kAlt = 1;
    static constexpr std::uint32_t kControl = 2;
    static constexpr std::uint32_t kShift = 4;
    static constexpr std::uint32_t kWindows = 8;
    /// The first line of every registration failure's text.
    static constexpr const char* kRegisterFailed = "Failed to register hotkey using 'RegisterHotKey'\n";

    virtual ~HotKey();
    /// Raises exceptions::HotKeyException when the combination cannot be had (taken by another
    /// program, or no desktop to grab keys on).
    virtual void registerHotKey(windows::window::WindowHandle window, std::int32_t id,
                                std::uint32_t modifiers, std::uint32_t virtualKey) = 0;
    /// Does nothing when not registered.
    virtual void unregisterHotKey() = 0;
    virtual bool isRegistered() const = 0;

  protected:
    /// Raises the HotKeyException of a registration that failed: kRegisterFailed, the call's values a line
    /// each, then `reason`.
    [[noreturn]] static void failRegistration(windows::window::WindowHandle window, std::int32_t id,
                                              std::uint32_t modifiers, std::uint32_t virtualKey,
                                              std::string_view reason);
};

}  // namespace windows::devices::keyboard
