#pragma once

#include "platform/keyboard/HotKey.h"

namespace windows::devices::keyboard {

/// The hotkey of a session without a desktop to grab keys on (no X11 display): every registration
/// fails with HotKeyException, so the main window goes on without that hotkey. It stands in until the
/// desktop implementation exists.
class HeadlessHotKey : public HotKey {
  public:
    static constexpr const char* kNoDesktop = "There is no X11 display to grab global keys on.";

    void registerHotKey(windows::window::WindowHandle window, std::int32_t id, std::uint32_t modifiers,
                        std::uint32_t virtualKey) override;
    void unregisterHotKey() override {}
    bool isRegistered() const override { return false; }
};

}  // namespace windows::devices::keyboard
