#pragma once

#include <cstdint>
#include <string>

/// The key-capturing box of the "Setup hotkeys" dialog, apart from its page: a key down takes the
/// modifiers held and the key and shows the combination ("Ctrl+Alt+T"); a key up while it is
/// incomplete (no key, or no modifier) clears it, so only a whole combination stays.
class HotkeyEditBox {
  public:
    /// The modifiers held at a key event.
    struct Held {
        bool control = false;
        bool alt = false;
        bool shift = false;
        bool windows = false;
    };

    /// modifiers: the configuration's bits (Alt 1, Control 2, Shift 4, Windows 8); key: a virtual key,
    /// -1 for none. An incomplete combination is cleared at once.
    HotkeyEditBox(std::uint32_t modifiers, std::int32_t key);

    /// Keys outside 1 to 254 are ignored. Shift, Control, Alt and the left Windows key on their own
    /// show only the modifiers.
    void keyDown(std::int32_t virtualKey, Held held);
    void keyUp();

    /// The names of the modifiers held (Control, Alt, Shift, Windows, in that order) and the key's,
    /// joined by "+".
    const std::string& text() const { return _text; }
    std::uint32_t modifiers() const;
    std::int32_t key() const { return _key; }

  private:
    void _clear();
    void _showText();

    Held _held;
    std::int32_t _key = -1;
    std::string _text;
};
