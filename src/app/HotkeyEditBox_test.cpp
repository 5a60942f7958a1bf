// The hotkey dialog's key box: what a key down shows, what a key up of an incomplete combination
// clears, and the configuration's modifier bits in and out.

#include "app/HotkeyEditBox.h"

#include <gtest/gtest.h>

namespace {

using Held = HotkeyEditBox::Held;

TEST(HotkeyEditBoxTest, KeyDownShowsTheCombinationAndKeyUpKeepsOnlyAWholeOne) {
    struct Case {
        const char* name;
        std::int32_t key;
        Held held;
        const char* shown;
        const char* afterKeyUp;
        std::uint32_t modifiers;
    };
    // "modifier alone" shows "Ctrl" but holds no key, so keyUp clears it and modifiers drops to 0.
    // "no modifier" shows "T" until keyUp clears it.
    const Case cases[] = {
        {"whole", 'T', {.control = true, .shift = true}, "Ctrl+Shift+T", "Ctrl+Shift+T", 2 | 4},
        {"all four in order",
         0x78,
         {true, true, true, true},
         "Ctrl+Alt+Shift+Left Windows+F9",
         "Ctrl+Alt+Shift+Left Windows+F9",
         1 | 2 | 4 | 8},
        {"modifier alone", 17, {.control = true}, "Ctrl", "", 0},
        {"no modifier", 'T', {}, "T", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty box, because (0, -1) is incomplete and is cleared at
        // once.
        HotkeyEditBox box(0, -1);
        box.keyDown(c.key, c.held);
        EXPECT_EQ(box.text(), c.shown);
        box.keyUp();
        EXPECT_EQ(box.text(), c.afterKeyUp);
        EXPECT_EQ(box.modifiers(), c.modifiers);
    }
}

TEST(HotkeyEditBoxTest, ConstructionKeepsAWholeCombinationAndKeysOutOfRangeAreIgnored) {
    // Control 2 | Alt 1 is shown as "Ctrl+Alt+Y", following the text order, not the bit order.
    HotkeyEditBox box(2 | 1, 'Y');
    EXPECT_EQ(box.text(), "Ctrl+Alt+Y");
    EXPECT_EQ(box.key(), 'Y');
    // The out-of-range key is ignored as a whole, so the Shift flag sent with it is not taken
    // either.
    box.keyDown(255, {.shift = true});
    EXPECT_EQ(box.text(), "Ctrl+Alt+Y");

    for (const HotkeyEditBox& incomplete : {HotkeyEditBox(0, 'Y'), HotkeyEditBox(2, -1)}) {
        EXPECT_EQ(incomplete.text(), "");
        EXPECT_EQ(incomplete.key(), -1);
        // Clearing also resets the held flags, so even the box built with Control reports 0.
        EXPECT_EQ(incomplete.modifiers(), 0u);
    }
}

}  // namespace
