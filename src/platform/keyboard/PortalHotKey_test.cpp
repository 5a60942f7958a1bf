// The trigger a GlobalShortcuts portal is asked for. Registering through a portal is tested against a
// portal of the test's own in tests/e2e/desktop_e2e.sh (shortcuts_portal.py).

#include "platform/keyboard/PortalHotKey.h"

#include <gtest/gtest.h>

namespace windows::devices::keyboard {
namespace {

TEST(PortalHotKey, AsksForTheCombinationInTheShortcutNotationOfThePortals) {
    const struct {
        std::uint32_t modifiers;
        std::uint32_t virtualKey;
        const char* trigger;
    } cases[] = {
        {HotKey::kAlt | HotKey::kControl | HotKey::kShift, 'A', "CTRL+SHIFT+ALT+a"},
        {HotKey::kAlt | HotKey::kControl, 'Y', "CTRL+ALT+y"},
        {HotKey::kWindows, 112, "LOGO+F1"},
        {HotKey::kShift, '7', "SHIFT+7"},
        {HotKey::kControl, 33, "CTRL+Prior"},
        {HotKey::kControl, 175, "CTRL+XF86AudioRaiseVolume"},
        {HotKey::kControl, 1, ""},  // the left mouse button has no keysym
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PortalHotKey::triggerOf(c.modifiers, c.virtualKey), c.trigger) << c.virtualKey;
    }
}

}  // namespace
}  // namespace windows::devices::keyboard
