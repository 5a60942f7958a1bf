// The tray icon of a session without a tray host: adding fails with the whole reason, the rest is quiet.

#include "platform/statusarea/HeadlessStatusArea.h"

#include <gtest/gtest.h>

#include <string>

#include "support/exceptions/Exceptions.h"

namespace windows::window {
namespace {

TEST(HeadlessStatusAreaTest, AddingFailsNamingTheWindowTheIconAndTheMissingTrayHost) {
    HeadlessStatusArea icon(5, 0x8001, "Click to open Yarrow Spam Filter.");
    icon.attach(7);
    try {
        icon.add();
        FAIL() << "added without a tray host";
    } catch (const exceptions::StatusAreaException& e) {
        EXPECT_EQ(std::string(e.what()), std::string(HeadlessStatusArea::kAddFailed) +
                                             "Window: 7.\niconId: 5.\nmessage: 32769.\n" +
                                             HeadlessStatusArea::kNoTrayHost);
    }
    EXPECT_FALSE(icon.exists());
    icon.remove();
    icon.popupMenu({{100, "Shutdown"}});
    EXPECT_EQ(icon.tooltip(), "Click to open Yarrow Spam Filter.");
}

}  // namespace
}  // namespace windows::window
