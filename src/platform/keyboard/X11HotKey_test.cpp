// Global hotkeys on a real X server (Xvfb in the desktop test run): keys pressed with xdotool reach the
// window as WM_HOTKEY, a combination another client holds is refused with the reason, and a released
// one is free again. Skipped without a display or xdotool.

#include "platform/keyboard/X11HotKey.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/keyboard/VirtualKeyMap.h"
#include "platform/window/DesktopDisplay.h"
#include "platform/window/MessageLoopImpl.h"
#include "platform/window/testing/TestWindow.h"
#include "support/exceptions/Exceptions.h"

// Last: Xlib defines macros (None, Bool) that would change the headers above.
#include <X11/Xlib.h>

namespace windows::devices::keyboard {
namespace {

using windows::window::LPARAM;
using windows::window::makeLParam;
using windows::window::WM_HOTKEY;
using windows::window::WPARAM;

class DesktopX11HotKeyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!windows::window::DesktopDisplay::open()) {
            GTEST_SKIP() << "no display";
        }
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "xdotool is not installed";
        }
        window.create();
        window.handler = [this](auto message, WPARAM wParam, LPARAM lParam) -> std::optional<LPARAM> {
            if (message == WM_HOTKEY) {
                hotKeys.emplace_back(wParam, lParam);
            }
            return std::nullopt;
        };
    }

    bool press(const std::string& keys) {
        const std::string command = "xdotool key " + keys;
        if (std::system(command.c_str()) != 0) {
            return false;
        }
        return loop.runUntil([&] { return !hotKeys.empty(); }, windows::window::testing::kLimit);
    }

    /// Another X client, as another program would hold a combination.
    struct OtherClient {
        Display* display = XOpenDisplay(nullptr);
        ~OtherClient() { XCloseDisplay(display); }
        void grab(std::uint32_t virtualKey, unsigned modifiers) {
            const auto keycode = XKeysymToKeycode(display, *VirtualKeyMap::keysymOf(virtualKey));
            XGrabKey(display, keycode, modifiers, DefaultRootWindow(display), False, GrabModeAsync,
                     GrabModeAsync);
            XSync(display, False);
        }
    };

    std::vector<std::pair<WPARAM, LPARAM>> hotKeys;
    windows::window::MessageLoopImpl loop;
    windows::window::testing::TestWindow window{loop};
};

TEST_F(DesktopX11HotKeyTest, PressedCombinationsReachTheWindow) {
    struct Case {
        std::int32_t id;
        std::uint32_t modifiers;
        std::uint32_t virtualKey;
        const char* keys;
    };
    const Case cases[] = {
        {0, HotKey::kControl | HotKey::kShift | HotKey::kAlt, 'Q', "ctrl+shift+alt+q"},
        {1, HotKey::kControl, 0x78, "ctrl+F9"},
        {1, HotKey::kWindows | HotKey::kAlt, 'K', "super+alt+k"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        hotKeys.clear();
        X11HotKey key(loop);
        key.registerHotKey(window.handle(), c.id, c.modifiers, c.virtualKey);
        EXPECT_TRUE(key.isRegistered());
        ASSERT_TRUE(press(c.keys));
        ASSERT_EQ(hotKeys.size(), 1u);
        EXPECT_EQ(hotKeys[0].first, static_cast<WPARAM>(c.id));
        EXPECT_EQ(hotKeys[0].second, makeLParam(static_cast<std::uint16_t>(c.modifiers),
                                                static_cast<std::uint16_t>(c.virtualKey)));
    }
}

TEST_F(DesktopX11HotKeyTest, ACombinationHeldElsewhereIsRefusedAndAReleasedOneIsFree) {
    OtherClient other;
    other.grab('W', ControlMask | ShiftMask | Mod1Mask);
    X11HotKey key(loop);
    try {
        key.registerHotKey(window.handle(), 0, 7, 'W');
        FAIL() << "registered a combination another client holds";
    } catch (const exceptions::HotKeyException& e) {
        EXPECT_EQ(std::string(e.what()), std::string(X11HotKey::kRegisterFailed) +
                                             "hWnd: " + std::to_string(window.handle()) +
                                             "\nid: 0\nfsModifiers: 7\nvk: 87\n" + X11HotKey::kTaken);
    }
    EXPECT_FALSE(key.isRegistered());

    // The next letter is free, as the show-window hotkey's search goes on; once released, another
    // client can have it.
    key.registerHotKey(window.handle(), 0, 7, 'X');
    key.unregisterHotKey();
    EXPECT_FALSE(key.isRegistered());
    const auto previous = XSetErrorHandler([](Display*, XErrorEvent* error) -> int {
        ADD_FAILURE() << "X error " << static_cast<int>(error->error_code);
        return 0;
    });
    other.grab('X', ControlMask | ShiftMask | Mod1Mask);
    XSetErrorHandler(previous);
}

TEST_F(DesktopX11HotKeyTest, KeysWithoutAKeysymAreRefused) {
    X11HotKey key(loop);
    EXPECT_THROW(key.registerHotKey(window.handle(), 1, HotKey::kControl, 0x01), exceptions::HotKeyException);
}

}  // namespace
}  // namespace windows::devices::keyboard
