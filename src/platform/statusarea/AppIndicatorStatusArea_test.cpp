// The tray icon on a real session bus (a private one in the desktop test run) with the test's own tray
// host: the icon registers with its tooltip, its menu holds the entries in order and a chosen entry
// reaches the window, a missing host is reported, and a host that comes back gets the icon again.
// Skipped without a display or a session bus.

#include "platform/statusarea/AppIndicatorStatusArea.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <optional>
#include <string>

#include "platform/statusarea/testing/TestStatusNotifierWatcher.h"
#include "platform/window/DesktopDisplay.h"
#include "platform/window/MessageLoopImpl.h"
#include "platform/window/testing/TestWindow.h"
#include "support/exceptions/Exceptions.h"

namespace windows::window {
namespace {

using testing::TestStatusNotifierWatcher;
using testing::TestWindow;

constexpr std::int32_t kIconId = 5;
constexpr MessageId kCallback = 0x8001;

class DesktopAppIndicatorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!DesktopDisplay::open()) {
            GTEST_SKIP() << "no display";
        }
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
            GTEST_SKIP() << "no session bus";
        }
        window.create();
        window.handler = [this](MessageId message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
            received.push_back({message, wParam, lParam});
            return std::nullopt;
        };
        area.attach(window.handle());
    }

    static StatusAreaLook look() {
        return {.tooltip = "Click to open Test Filter.",
                .iconName = "mail-message-new",
                .iconThemePath = "",
                .showWindowText = "Open Test Filter",
                .menu = {{40, "Training Arena..."}, {0, ""}, {44, "Shutdown"}}};
    }

    /// Runs the loop until `done`, with a heartbeat so that changes made by other threads are seen.
    bool runUntil(const std::function<bool()>& done) {
        TestWindow heartbeat(loop);
        heartbeat.create();
        loop.setTimer(heartbeat.handle(), 1, 10);
        return loop.runUntil(done, testing::kLimit);
    }

    /// Runs a blocking call of the tray host on another thread while the loop answers it.
    template <typename F>
    auto asHost(F call) {
        auto future = std::async(std::launch::async, call);
        EXPECT_TRUE(testing::runUntilReady(loop, future));
        return future.get();
    }

    bool receivedMessage(MessageId message, WPARAM wParam, LPARAM lParam) const {
        for (const auto& m : received) {
            if (m.message == message && m.wParam == wParam && m.lParam == lParam) {
                return true;
            }
        }
        return false;
    }

    struct Received {
        MessageId message;
        WPARAM wParam;
        LPARAM lParam;
    };
    // Before the window, whose end is still recorded.
    std::vector<Received> received;
    MessageLoopImpl loop;
    TestWindow window{loop};
    AppIndicatorStatusArea area{loop, kIconId, kCallback, look()};
};

TEST_F(DesktopAppIndicatorTest, TheIconRegistersWithItsTooltipAndMenu) {
    TestStatusNotifierWatcher host;
    EXPECT_FALSE(area.exists());
    area.add();
    EXPECT_TRUE(area.exists());
    ASSERT_TRUE(runUntil([&] { return host.registrations() >= 1; }));
    const auto item = host.lastItem();

    EXPECT_EQ(asHost([&] { return host.title(item); }), "Click to open Test Filter.");
    EXPECT_EQ(asHost([&] { return host.menuLabels(item); }),
              (std::vector<std::string>{"Open Test Filter", "-", "Training Arena...", "-", "Shutdown"}));

    // Choosing entries: the show-window entry is a left click on the icon, the others are commands.
    asHost([&] { host.click(item, "Shutdown"); });
    ASSERT_TRUE(runUntil([&] { return receivedMessage(WM_COMMAND, 44, 0); }));
    asHost([&] { host.click(item, "Open Test Filter"); });
    ASSERT_TRUE(runUntil([&] { return receivedMessage(kCallback, kIconId, WM_LBUTTONUP); }));

    area.remove();
    EXPECT_FALSE(area.exists());
    area.remove();  // not shown: nothing happens
}

TEST_F(DesktopAppIndicatorTest, WithoutATrayHostAddFailsAndAHostThatComesLaterIsAnnounced) {
    try {
        area.add();
        FAIL() << "added without a tray host";
    } catch (const exceptions::StatusAreaException& e) {
        EXPECT_EQ(std::string(e.what()), std::string(AppIndicatorStatusArea::kAddFailed) +
                                             "Window: " + std::to_string(window.handle()) +
                                             ".\nIcon: mail-message-new.\niconId: 5.\nmessage: 32769.\n" +
                                             AppIndicatorStatusArea::kNoTrayHost);
    }
    EXPECT_FALSE(area.exists());

    const MessageId taskbarCreated = loop.registerWindowMessage("TaskbarCreated");
    TestStatusNotifierWatcher host;
    ASSERT_TRUE(runUntil([&] { return window.count(taskbarCreated) == 1; }));
    area.add();
    EXPECT_TRUE(area.exists());
    ASSERT_TRUE(runUntil([&] { return host.registrations() == 1; }));
}

TEST_F(DesktopAppIndicatorTest, ARestartedTrayHostGetsTheIconAgain) {
    const MessageId taskbarCreated = loop.registerWindowMessage("TaskbarCreated");
    {
        TestStatusNotifierWatcher host;
        area.add();
        ASSERT_TRUE(runUntil([&] { return host.registrations() == 1; }));
    }
    ASSERT_TRUE(runUntil([&] { return !area.exists(); }));

    TestStatusNotifierWatcher restarted;
    ASSERT_TRUE(runUntil([&] { return window.count(taskbarCreated) == 1; }));
    area.add();
    ASSERT_TRUE(runUntil([&] { return restarted.registrations() >= 1; }));
    EXPECT_TRUE(area.exists());
    const auto item = restarted.lastItem();
    EXPECT_EQ(asHost([&] { return restarted.title(item); }), "Click to open Test Filter.");
}

}  // namespace
}  // namespace windows::window
