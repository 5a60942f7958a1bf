/*
 * Turns key events into a hotkey combination and the text shown for it. _held, _key and _text
 * together hold the state: the constructor and keyDown set them, keyUp clears them when the
 * combination is incomplete, and _clear resets all three. The modifier flags are converted to and
 * from the configuration bits through the HotKey constants. The text is built from VirtualKeyMap
 * names, where each modifier is named through its own virtual key.
 */
#include "app/HotkeyEditBox.h"

#include "platform/keyboard/HotKey.h"
#include "platform/keyboard/VirtualKeyMap.h"

using windows::devices::keyboard::HotKey;
using windows::devices::keyboard::VirtualKeyMap;

namespace {

constexpr std::int32_t kShift = 16;
constexpr std::int32_t kControl = 17;
constexpr std::int32_t kAlt = 18;
constexpr std::int32_t kLeftWindows = 91;

bool anyHeld(const HotkeyEditBox::Held& held) {
    return held.control || held.alt || held.shift || held.windows;
}

}  // namespace

HotkeyEditBox::HotkeyEditBox(std::uint32_t modifiers, std::int32_t key)
    : _held{.control = (modifiers & HotKey::kControl) != 0,
            .alt = (modifiers & HotKey::kAlt) != 0,
            .shift = (modifiers & HotKey::kShift) != 0,
            .windows = (modifiers & HotKey::kWindows) != 0},
      _key(key >= 1 && key <= 254 ? key : -1) {
    if (_key == -1 || !anyHeld(_held)) {
        _clear();
        return;
    }
    _showText();
}

void HotkeyEditBox::keyDown(std::int32_t virtualKey, Held held) {
    if (virtualKey < 1 || virtualKey > 254) {
        return;
    }
    // Clearing first stops an earlier key from surviving a modifier press. For example, with
    // Ctrl+T shown, pressing Shift while Control is held shows "Ctrl+Shift" with no key.
    _clear();
    _held = held;
    const bool modifierAlone =
        virtualKey == kShift || virtualKey == kControl || virtualKey == kAlt || virtualKey == kLeftWindows;
    if (!modifierAlone) {
        _key = virtualKey;
    }
    _showText();
}

void HotkeyEditBox::keyUp() {
    // A whole combination stays whichever key is released, and the flags from the last key down
    // are kept.
    if (_key == -1 || !anyHeld(_held)) {
        _clear();
    }
}

std::uint32_t HotkeyEditBox::modifiers() const {
    return (_held.windows ? HotKey::kWindows : 0) | (_held.shift ? HotKey::kShift : 0) |
           (_held.alt ? HotKey::kAlt : 0) | (_held.control ? HotKey::kControl : 0);
}

void HotkeyEditBox::_clear() {
    _held = {};
    _key = -1;
    _text.clear();
}

void HotkeyEditBox::_showText() {
    std::string text;
    const auto add = [&](bool held, std::int32_t key) {
        if (!held) {
            return;
        }
        if (!text.empty()) {
            text += "+";
        }
        // Modifiers are named through virtual keys 17, 18, 16 and 91, which the tests show as
        // "Ctrl", "Alt", "Shift" and "Left Windows".
        text += VirtualKeyMap::keyName(static_cast<std::uint32_t>(key));
    };
    add(_held.control, kControl);
    add(_held.alt, kAlt);
    add(_held.shift, kShift);
    add(_held.windows, kLeftWindows);
    // A key of -1 returns early inside add, so it is never cast or looked up.
    add(_key != -1, _key);
    _text = text;
}
