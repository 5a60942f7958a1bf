// The configuration's virtual keys and the X keyboard's keysyms, both ways, and the names users see.

#include "platform/keyboard/VirtualKeyMap.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace windows::devices::keyboard {
namespace {

// One key seen three ways: its virtual-key code, the keysym it must map to in both directions, and
// the name keyName must give.
struct KeyCase {
    std::uint32_t virtualKey;
    std::uint32_t keysym;
    const char* name;
};

TEST(VirtualKeyMapTest, KeysMapBothWaysAndHaveTheirNames) {
    // The cases reach each path: both ends of the letter, digit, function-key and numeric-pad
    // ranges, rows of the table, the renamed page keys, and the media names, where 0xB7 is named
    // "Start Application 2" rather than after its keysym.
    const KeyCase cases[] = {
        {'A', XK_a, "A"},
        {'Z', XK_z, "Z"},
        {'0', XK_0, "0"},
        {'9', XK_9, "9"},
        {0x70, XK_F1, "F1"},
        {0x87, XK_F24, "F24"},
        {0x60, XK_KP_0, "KP 0"},
        {0x6B, XK_KP_Add, "KP Add"},
        {0x21, XK_Prior, "Page Up"},
        {0x22, XK_Next, "Page Down"},
        {0x2E, XK_Delete, "Delete"},
        {0x20, XK_space, "Space"},
        {0xBD, XK_minus, "Minus"},
        {0xA6, XF86XK_Back, "Browser Back key"},
        {0xB3, XF86XK_AudioPlay, "Play/Pause Media"},
        {0xB7, XF86XK_Calculator, "Start Application 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VirtualKeyMap::keysymOf(c.virtualKey), c.keysym);
        // Round trip: the keysym must lead back to the same code, so a row that maps one way only
        // fails here.
        EXPECT_EQ(VirtualKeyMap::virtualKeyOf(c.keysym), c.virtualKey);
        EXPECT_EQ(VirtualKeyMap::keyName(c.virtualKey), c.name);
    }
}

TEST(VirtualKeyMapTest, UpperCaseLettersAreTheSameKeyAndModifiersHaveNamesButNoKeysym) {
    // An upper-case keysym goes through virtualKeyOf's second letter range.
    EXPECT_EQ(VirtualKeyMap::virtualKeyOf(XK_Q), std::uint32_t{'Q'});
    // Mouse buttons and the modifiers on their own are no keys of a hotkey.
    for (const std::uint32_t virtualKey : {0x01u, 0x02u, 0x10u, 0x11u, 0x12u, 0xFFu}) {
        // 0xFF falls in no range and no row; the modifiers are left out of the table on purpose.
        EXPECT_FALSE(VirtualKeyMap::keysymOf(virtualKey).has_value()) << virtualKey;
    }
    EXPECT_FALSE(VirtualKeyMap::virtualKeyOf(XK_Shift_L).has_value());
    // A key without a keysym is named "", while 0x11 and 0x5B are named by the switch even though
    // they have no keysym.
    EXPECT_EQ(VirtualKeyMap::keyName(0x01), "");
    EXPECT_EQ(VirtualKeyMap::keyName(0x11), "Ctrl");
    EXPECT_EQ(VirtualKeyMap::keyName(0x5B), "Left Windows");
}

}  // namespace
}  // namespace windows::devices::keyboard
