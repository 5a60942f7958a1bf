#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace windows::devices::keyboard {

/// The keys of the configuration (Windows virtual-key codes, as `HotKeyOpenTANormal` stores them) and
/// the X keyboard's keysyms, both ways, with the names the hotkey dialog shows. The punctuation keys
/// are those of a US layout, where their virtual-key codes come from.
class VirtualKeyMap {
  public:
    /// The keysym a virtual key produces; none for a key X has no keysym for (the mouse buttons, the
    /// modifiers themselves, codes that name no key).
    static std::optional<std::uint32_t> keysymOf(std::uint32_t virtualKey);
    /// The virtual key of a keysym; a letter's lower- and upper-case keysyms give the same key.
    static std::optional<std::uint32_t> virtualKeyOf(std::uint32_t keysym);
    /// The name the user sees for a key (1 to 254): the browser and media keys by their own names,
    /// letters and digits as themselves, the modifiers as "Ctrl", "Alt", "Shift" and "Left Windows",
    /// every other key by its keysym's name in words ("Page Up", "F5", "KP Add"); "" for a key
    /// without a keysym.
    static std::string keyName(std::uint32_t virtualKey);
};

}  // namespace windows::devices::keyboard
