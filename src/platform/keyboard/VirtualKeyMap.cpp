/*
 * Translates between Windows virtual-key codes and X keysyms, and names keys for display. Letters,
 * digits, numeric-pad digits and F1 to F24 are mapped by arithmetic over ranges that are
 * consecutive in both code sets. Every other key goes through the kKeys table, searched linearly
 * in either direction. keyName builds on keysymOf: it checks the media-key names and the modifier
 * names first, then letters and digits, and otherwise turns Xlib's name for the keysym into words.
 */
#include "platform/keyboard/VirtualKeyMap.h"

#include <X11/XF86keysym.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <array>
#include <cctype>
#include <iterator>

#include "support/debug/Assertion.h"

namespace windows::devices::keyboard {
namespace {

// One row of kKeys; the same rows serve both directions of the lookup.
struct KeyPair {
    std::uint32_t virtualKey;
    std::uint32_t keysym;
};

// Every key but the letters, digits, function keys and numeric-pad digits, which are ranges.
constexpr KeyPair kKeys[] = {
    {0x03, XK_Break},
    {0x08, XK_BackSpace},
    {0x09, XK_Tab},
    {0x0C, XK_Clear},
    {0x0D, XK_Return},
    {0x13, XK_Pause},
    {0x14, XK_Caps_Lock},
    {0x1B, XK_Escape},
    {0x20, XK_space},
    {0x21, XK_Prior},
    {0x22, XK_Next},
    {0x23, XK_End},
    {0x24, XK_Home},
    {0x25, XK_Left},
    {0x26, XK_Up},
    {0x27, XK_Right},
    {0x28, XK_Down},
    {0x29, XK_Select},
    {0x2B, XK_Execute},
    {0x2C, XK_Print},
    {0x2D, XK_Insert},
    {0x2E, XK_Delete},
    {0x2F, XK_Help},
    {0x5D, XK_Menu},
    {0x6A, XK_KP_Multiply},
    {0x6B, XK_KP_Add},
    {0x6C, XK_KP_Separator},
    {0x6D, XK_KP_Subtract},
    {0x6E, XK_KP_Decimal},
    {0x6F, XK_KP_Divide},
    {0x90, XK_Num_Lock},
    {0x91, XK_Scroll_Lock},
    {0xA6, XF86XK_Back},
    {0xA7, XF86XK_Forward},
    {0xA8, XF86XK_Refresh},
    {0xA9, XF86XK_Stop},
    {0xAA, XF86XK_Search},
    {0xAB, XF86XK_Favorites},
    {0xAC, XF86XK_HomePage},
    {0xAD, XF86XK_AudioMute},
    {0xAE, XF86XK_AudioLowerVolume},
    {0xAF, XF86XK_AudioRaiseVolume},
    {0xB0, XF86XK_AudioNext},
    {0xB1, XF86XK_AudioPrev},
    {0xB2, XF86XK_AudioStop},
    {0xB3, XF86XK_AudioPlay},
    {0xB4, XF86XK_Mail},
    {0xB5, XF86XK_AudioMedia},
    {0xB6, XF86XK_MyComputer},
    {0xB7, XF86XK_Calculator},
    {0xBA, XK_semicolon},
    {0xBB, XK_equal},
    {0xBC, XK_comma},
    {0xBD, XK_minus},
    {0xBE, XK_period},
    {0xBF, XK_slash},
    {0xC0, XK_grave},
    {0xDB, XK_bracketleft},
    {0xDC, XK_backslash},
    {0xDD, XK_bracketright},
    {0xDE, XK_apostrophe},
};

// Equals 0xA6, the first of the consecutive codes that kMediaKeyNames names in order, so a code's
// name sits at code minus 166; for example 0xAF (175) gives index 9, "Volume Up", and the last
// index 17 is 0xB7 (183).
constexpr std::uint32_t kFirstMediaKey = 166;
constexpr std::array<const char*, 18> kMediaKeyNames = {"Browser Back key",
                                                        "Browser Forward key",
                                                        "Browser Refresh key",
                                                        "Browser Stop key",
                                                        "Browser Search",
                                                        "Browser Favorites",
                                                        "Browser Start and Home",
                                                        "Volume Mute",
                                                        "Volume Down",
                                                        "Volume Up",
                                                        "Next Track",
                                                        "Previous Track",
                                                        "Stop Media",
                                                        "Play/Pause Media",
                                                        "Start Mail",
                                                        "Select Media",
                                                        "Start Application 1",
                                                        "Start Application 2"};

}  // namespace

// The ranges are tried before the table, which holds none of them. Example: 0x74 lies in
// 0x70..0x87 and gives XK_F1 + 4, that is F5; 'C' gives the lower-case XK_c. A code in no range
// and no row, such as a mouse button or a modifier, gives nullopt.
std::optional<std::uint32_t> VirtualKeyMap::keysymOf(std::uint32_t virtualKey) {
    if (virtualKey >= 'A' && virtualKey <= 'Z') {
        return XK_a + (virtualKey - 'A');
    }
    if (virtualKey >= '0' && virtualKey <= '9') {
        return XK_0 + (virtualKey - '0');
    }
    if (virtualKey >= 0x60 && virtualKey <= 0x69) {
        return XK_KP_0 + (virtualKey - 0x60);
    }
    if (virtualKey >= 0x70 && virtualKey <= 0x87) {
        return XK_F1 + (virtualKey - 0x70);
    }
    for (const auto& key : kKeys) {
        if (key.virtualKey == virtualKey) {
            return key.keysym;
        }
    }
    return std::nullopt;
}

// Upper-case letter keysyms get a range of their own, so XK_Q and XK_q both give 'Q'. Only F1 to
// F24 are mapped back, matching the 0x70..0x87 range of keysymOf.
std::optional<std::uint32_t> VirtualKeyMap::virtualKeyOf(std::uint32_t keysym) {
    if (keysym >= XK_a && keysym <= XK_z) {
        return 'A' + (keysym - XK_a);
    }
    if (keysym >= XK_A && keysym <= XK_Z) {
        return 'A' + (keysym - XK_A);
    }
    if (keysym >= XK_0 && keysym <= XK_9) {
        return '0' + (keysym - XK_0);
    }
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9) {
        return 0x60 + (keysym - XK_KP_0);
    }
    if (keysym >= XK_F1 && keysym <= XK_F24) {
        return 0x70 + (keysym - XK_F1);
    }
    for (const auto& key : kKeys) {
        if (key.keysym == keysym) {
            return key.virtualKey;
        }
    }
    return std::nullopt;
}

std::string VirtualKeyMap::keyName(std::uint32_t virtualKey) {
    DEBUG_ASSERT(virtualKey >= 1 && virtualKey <= 254);
    // Checked before the keysym path so that these codes get their own names rather than Xlib's;
    // 0xB7, for instance, would otherwise be named after XF86XK_Calculator.
    if (virtualKey >= kFirstMediaKey && virtualKey < kFirstMediaKey + kMediaKeyNames.size()) {
        return kMediaKeyNames[virtualKey - kFirstMediaKey];
    }
    // The modifiers are no keys of a hotkey, but the hotkey dialog names them.
    switch (virtualKey) {
        case 0x10:
            return "Shift";
        case 0x11:
            return "Ctrl";
        case 0x12:
            return "Alt";
        case 0x5B:
            return "Left Windows";
        default:
            break;
    }
    // A virtual key in these ranges equals the character's ASCII code, so the code itself is the
    // name.
    if ((virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9')) {
        return std::string(1, static_cast<char>(virtualKey));
    }
    const auto keysym = keysymOf(virtualKey);
    // XKeysymToString returns null for a keysym it cannot name, which also ends up as "".
    const char* name = keysym ? XKeysymToString(*keysym) : nullptr;
    if (name == nullptr) {
        return "";
    }
    // "Prior" and "Next" are X's words for the page keys.
    if (*keysym == XK_Prior) {
        return "Page Up";
    }
    if (*keysym == XK_Next) {
        return "Page Down";
    }
    // Underscores become spaces and only the first letter is raised, so "KP_Add" becomes "KP Add"
    // and "space" becomes "Space".
    std::string words(name);
    for (char& c : words) {
        if (c == '_') {
            c = ' ';
        }
    }
    words[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(words[0])));
    return words;
}

}  // namespace windows::devices::keyboard
