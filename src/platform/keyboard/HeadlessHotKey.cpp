/*
 * Refuses every hotkey registration by raising HotKey's registration failure with the no-display
 * reason.
 */
#include "platform/keyboard/HeadlessHotKey.h"

namespace windows::devices::keyboard {

void HeadlessHotKey::registerHotKey(windows::window::WindowHandle window, std::int32_t id,
                                    std::uint32_t modifiers, std::uint32_t virtualKey) {
    failRegistration(window, id, modifiers, virtualKey, kNoDesktop);
}

}  // namespace windows::devices::keyboard
