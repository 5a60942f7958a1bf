// The hotkey of a session without a desktop: every registration fails with the whole reason.

#include "platform/keyboard/HeadlessHotKey.h"

#include <gtest/gtest.h>

#include <string>

#include "support/exceptions/Exceptions.h"

namespace windows::devices::keyboard {
namespace {

TEST(HeadlessHotKeyTest, EveryRegistrationFailsNamingTheKeyAndTheMissingDisplay) {
    HeadlessHotKey key;
    try {
        key.registerHotKey(42, 1, HotKey::kControl | HotKey::kAlt, 'Y');
        FAIL() << "registered without a display";
    } catch (const exceptions::HotKeyException& e) {
        EXPECT_EQ(std::string(e.what()), std::string(HeadlessHotKey::kRegisterFailed) +
                                             "hWnd: 42\nid: 1\nfsModifiers: 3\nvk: 89\n" +
                                             HeadlessHotKey::kNoDesktop);
    }
    EXPECT_FALSE(key.isRegistered());
    key.unregisterHotKey();  // nothing registered: nothing happens
}

}  // namespace
}  // namespace windows::devices::keyboard
