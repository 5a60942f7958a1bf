/*
 * Checks HotKeySession::choose over a table of environment triples. An X11 grab is chosen only
 * with a display and no sign of Wayland; every other case gets the portal.
 */
#include "platform/keyboard/HotKeySession.h"

#include <gtest/gtest.h>

namespace windows::devices::keyboard {
namespace {

TEST(HotKeySession, GrabsKeysOnlyInAnX11Session) {
    using Kind = HotKeySession::Kind;
    struct Case {
        const char* wayland;
        const char* type;
        const char* display;
        Kind kind;
    };
    const Case cases[] = {
        {"", "x11", ":0", Kind::kX11},
        {"", "", ":0", Kind::kX11},
        {"", "tty", ":1", Kind::kX11},
        {"wayland-0", "wayland", ":0", Kind::kPortal},  // Xwayland's grabs never see Wayland windows' keys
        {"wayland-0", "", "", Kind::kPortal},
        {"", "wayland", ":0", Kind::kPortal},
        {"", "x11", "", Kind::kPortal},  // no display: only a portal could help
        {"", "", "", Kind::kPortal},
    };
    for (const Case& c : cases) {
        // The failure message prints the three inputs separated by bars, so an empty value shows
        // as two adjacent bars.
        EXPECT_EQ(HotKeySession::choose(c.wayland, c.type, c.display), c.kind)
            << c.wayland << "|" << c.type << "|" << c.display;
    }
}

}  // namespace
}  // namespace windows::devices::keyboard
