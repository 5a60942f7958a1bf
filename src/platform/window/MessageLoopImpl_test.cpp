/*
 * Tests MessageLoopImpl through TestWindow, with a fresh loop in each fixture. They run the loop
 * with runUntil bounded by kLimit, or through modal runs started by the windows. Together they
 * check the handle layout and that handles are not reused, send versus post ordering, broadcast,
 * timer ticks and the end of timers with their window, and the process-wide registered-message
 * table. They also cover modal runs, including runs nested inside posted messages and timer ticks,
 * and the reporting of exceptions that escape a window procedure.
 */
#include "platform/window/MessageLoopImpl.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <stdexcept>
#include <utility>

#include "platform/window/testing/TestWindow.h"
#include "support/RecordingAssertionHandler.h"
#include "support/exceptions/Exceptions.h"

namespace windows::window {
namespace {

using testing::kLimit;
using testing::TestWindow;

// WM_APP + 1 is 0x8001, which is 32769 in decimal, the number expected in the exception report
// below.
constexpr MessageId kPing = WM_APP + 1;
constexpr MessageId kOpenDialog = WM_APP + 2;

class MessageLoopTest : public ::testing::Test {
  protected:
    MessageLoopImpl loop;
};

// Each window is created and destroyed before the next one. The three handles still differ,
// because the shared counter keeps counting.
TEST_F(MessageLoopTest, HandlesNameThisProcessAndAreNeverReused) {
    std::set<WindowHandle> seen;
    for (int i = 0; i < 3; ++i) {
        TestWindow window(loop);
        window.create();
        const WindowHandle handle = window.handle();
        // 20 and 0xFFFFF are kWindowHandleCounterBits and its mask: the process id sits above
        // them, and a non-zero counter sits below.
        EXPECT_EQ(handle >> 20, static_cast<WindowHandle>(getpid()));
        EXPECT_NE(handle & 0xFFFFF, 0u);
        EXPECT_TRUE(seen.insert(handle).second);
        EXPECT_TRUE(loop.isWindow(handle));
        window.destroy();
        EXPECT_FALSE(loop.isWindow(handle));
        EXPECT_EQ(window.handle(), 0u);
        // A gone window takes no more messages.
        EXPECT_EQ(loop.sendMessage(handle, kPing, 0, 0), 0);
        EXPECT_FALSE(loop.postMessage(handle, kPing, 0, 0));
    }
}

TEST_F(MessageLoopTest, SendAnswersAtOncePostArrivesLaterInOrder) {
    TestWindow window(loop);
    window.create();
    std::vector<WPARAM> order;
    // Returns wParam * 10 + lParam, so each answer shows which call it came from.
    window.handler = [&](MessageId message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
        if (message != kPing) {
            return std::nullopt;
        }
        order.push_back(wParam);
        return static_cast<LRESULT>(wParam) * 10 + lParam;
    };
    for (WPARAM i = 1; i <= 5; ++i) {
        ASSERT_TRUE(loop.postMessage(window.handle(), kPing, i, 0));
    }
    // Posting only queues: nothing runs before the loop turns.
    EXPECT_TRUE(order.empty());
    // 7 * 10 + (-3) = 67, answered synchronously and ahead of the five queued messages.
    EXPECT_EQ(loop.sendMessage(window.handle(), kPing, 7, -3), 67);
    EXPECT_EQ(order, std::vector<WPARAM>({7}));
    ASSERT_TRUE(loop.runUntil([&] { return order.size() == 6; }, kLimit));
    // The queue drains first in, first out, after the send.
    EXPECT_EQ(order, std::vector<WPARAM>({7, 1, 2, 3, 4, 5}));
}

TEST_F(MessageLoopTest, BroadcastReachesEveryWindow) {
    TestWindow first(loop);
    TestWindow second(loop);
    first.create();
    second.create();
    loop.broadcastMessage(kPing, 0, 0);
    // Both windows count one kPing, proving broadcastMessage queued one entry for each window
    // attached at that time.
    ASSERT_TRUE(loop.runUntil([&] { return first.count(kPing) == 1 && second.count(kPing) == 1; }, kLimit));
}

TEST_F(MessageLoopTest, TimerTicksWithItsIdUntilKilled) {
    TestWindow window(loop);
    window.create();
    std::vector<WPARAM> ticks;
    window.handler = [&](MessageId message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
        if (message == WM_TIMER) {
            EXPECT_EQ(lParam, 0);
            ticks.push_back(wParam);
        }
        return std::nullopt;
    };
    // 10 ms is exactly the minimum interval, so no clamping happens here.
    ASSERT_TRUE(loop.setTimer(window.handle(), 1, 10));
    ASSERT_TRUE(loop.runUntil([&] { return ticks.size() == 3; }, kLimit));
    EXPECT_TRUE(loop.killTimer(window.handle(), 1));
    // A second kill finds no timer, proving the first kill removed the entry.
    EXPECT_FALSE(loop.killTimer(window.handle(), 1));
    // Three ticks of a second timer: the first one sent nothing meanwhile.
    ticks.clear();
    ASSERT_TRUE(loop.setTimer(window.handle(), 2, 10));
    ASSERT_TRUE(loop.runUntil([&] { return ticks.size() == 3; }, kLimit));
    // Every tick carries id 2, so the killed timer's source sent nothing more.
    EXPECT_EQ(ticks, std::vector<WPARAM>({2, 2, 2}));
}

TEST_F(MessageLoopTest, TimersEndWithTheirWindowAndNeedOne) {
    TestWindow window(loop);
    window.create();
    const WindowHandle handle = window.handle();
    // A 1000 ms interval means no tick fires before destroy, which must drop the timer.
    ASSERT_TRUE(loop.setTimer(handle, 1, 1000));
    window.destroy();
    EXPECT_FALSE(loop.killTimer(handle, 1));
    errno = 0;
    // errno is cleared first, so the EBADF check shows that setTimer itself set it.
    EXPECT_FALSE(loop.setTimer(handle, 1, 1000));
    EXPECT_EQ(errno, EBADF);
}

TEST_F(MessageLoopTest, RegisteredMessagesAreOneNumberPerName) {
    const MessageId taskbar = loop.registerWindowMessage("TaskbarCreated");
    // The result must lie in 0xC000..0xFFFF.
    EXPECT_GE(taskbar, kFirstRegisteredMessage);
    EXPECT_LE(taskbar, kLastRegisteredMessage);
    EXPECT_EQ(loop.registerWindowMessage("TaskbarCreated"), taskbar);
    // Case folding maps both spellings to one number.
    EXPECT_EQ(loop.registerWindowMessage("TASKBARCREATED"), taskbar);
    const MessageId other = loop.registerWindowMessage("YarrowSomethingElse");
    EXPECT_NE(other, taskbar);
    // The table belongs to the process, not to one loop.
    MessageLoopImpl another;
    // A second loop sees numbers that the first loop registered.
    EXPECT_EQ(another.registerWindowMessage("taskbarcreated"), taskbar);
    try {
        loop.registerWindowMessage("");
        FAIL() << "an empty name was registered";
    } catch (const exceptions::RegisterMessageException& e) {
        EXPECT_STREQ(e.what(), "Could not register a window message: the name is empty.");
    }
}

TEST_F(MessageLoopTest, ModalRunInitialisesEndsWithResultAndDestroys) {
    TestWindow dialog(loop);
    // WM_INITDIALOG posts the ping. The ping's handler ends the run with 42, so that result must
    // come back from runModal.
    dialog.handler = [&](MessageId message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_INITDIALOG) {
            EXPECT_TRUE(dialog.isInModalRun());
            loop.postMessage(dialog.handle(), kPing, 0, 0);
        } else if (message == kPing) {
            dialog.endModal(42);
        }
        return std::nullopt;
    };
    EXPECT_EQ(dialog.runModal(), 42);
    EXPECT_FALSE(dialog.exists());
    EXPECT_FALSE(dialog.isInModalRun());
    // Records the full message order, from the initialising message through the ping to the two
    // destroy messages.
    EXPECT_EQ(dialog.messages, std::vector<MessageId>({WM_INITDIALOG, kPing, WM_DESTROY, WM_NCDESTROY}));
}

TEST_F(MessageLoopTest, ModalRunEndingsWithoutEndModal) {
    struct Case {
        const char* name;
        MessageId message;
        LRESULT expected;
    };
    // A posted close must end the run with IDCANCEL, and destroying the window from a ping must
    // end it with kEndedWithoutResult.
    const Case cases[] = {
        {"close box", WM_CLOSE, IDCANCEL},
        {"window destroyed", WM_DESTROY, Window::kEndedWithoutResult},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestWindow dialog(loop);
        dialog.handler = [&](MessageId message, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (message == WM_INITDIALOG) {
                if (c.message == WM_CLOSE) {
                    loop.postMessage(dialog.handle(), WM_CLOSE, 0, 0);
                } else {
                    loop.postMessage(dialog.handle(), kPing, 0, 0);
                }
            } else if (message == kPing) {
                dialog.destroy();
            }
            return std::nullopt;
        };
        EXPECT_EQ(dialog.runModal(), c.expected);
        // Whichever way the run ends, the destroy messages arrive exactly once each.
        EXPECT_EQ(dialog.count(WM_DESTROY), 1u);
        EXPECT_EQ(dialog.count(WM_NCDESTROY), 1u);
    }
}

TEST_F(MessageLoopTest, NestedModalRunKeepsTimersAndMessagesOfTheOuterWindowFlowing) {
    TestWindow main(loop);
    TestWindow dialog(loop);
    int ticksDuringDialog = 0;
    int pingsDuringDialog = 0;
    // The main window sets its timer and posts kOpenDialog while initialising. That opens the
    // dialog's modal run from inside the posted-message dispatch, so the timer and the posted
    // source must both dispatch recursively.
    main.handler = [&](MessageId message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        switch (message) {
            case WM_INITDIALOG:
                loop.setTimer(main.handle(), 1, 10);
                loop.postMessage(main.handle(), kOpenDialog, 0, 0);
                break;
            case kOpenDialog:
                EXPECT_EQ(dialog.runModal(), IDOK);
                main.endModal(IDOK);
                break;
            case WM_TIMER:
                if (dialog.isInModalRun()) {
                    ++ticksDuringDialog;
                    // Each tick during the dialog posts one ping. The third ping ends the dialog,
                    // and a few more ticks may come first, hence at least 3 ticks but exactly 3
                    // pings.
                    loop.postMessage(main.handle(), kPing, 0, 0);
                }
                break;
            case kPing:
                if (dialog.isInModalRun() && ++pingsDuringDialog == 3) {
                    dialog.endModal(IDOK);
                }
                break;
        }
        return std::nullopt;
    };
    EXPECT_EQ(main.runModal(), IDOK);
    EXPECT_GE(ticksDuringDialog, 3);
    EXPECT_EQ(pingsDuringDialog, 3);
}

// The box's modal run opens from inside a WM_TIMER dispatch. It counts three ticks only because
// timerDispatch re-arms the timer before calling the procedure.
TEST_F(MessageLoopTest, ModalRunOpenedFromATimerSeesThatTimerAgain) {
    TestWindow main(loop);
    TestWindow box(loop);
    int nestedTicks = 0;
    main.handler = [&](MessageId message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_INITDIALOG) {
            loop.setTimer(main.handle(), 1, 10);
        } else if (message == WM_TIMER) {
            if (!box.isInModalRun()) {
                box.runModal();
                main.endModal(IDOK);
            } else if (++nestedTicks == 3) {
                box.endModal(IDOK);
            }
        }
        return std::nullopt;
    };
    EXPECT_EQ(main.runModal(), IDOK);
    EXPECT_EQ(nestedTicks, 3);
}

TEST_F(MessageLoopTest, AnExceptionEscapingTheProcedureIsReportedAndTheLoopGoesOn) {
    // The recording handler replaces the assertion handler while the test runs, so the reports can
    // be inspected instead of stopping the test.
    testsupport::RecordingAssertionHandler assertions;
    debug::AssertionHandlerInitializer installed(assertions);
    TestWindow window(loop);
    window.create();
    window.handler = [&](MessageId message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (message == kPing && wParam == 1) {
            throw exceptions::GuiException("broken handler");
        }
        if (message == kPing && wParam == 2) {
            throw std::runtime_error("broken too");
        }
        return std::nullopt;
    };
    loop.postMessage(window.handle(), kPing, 1, 0);
    loop.postMessage(window.handle(), kPing, 2, 0);
    loop.postMessage(window.handle(), kPing, 3, 0);
    // The third ping arrives, so the loop kept dispatching after both thrown exceptions.
    ASSERT_TRUE(loop.runUntil([&] { return window.count(kPing) == 3; }, kLimit));
    ASSERT_EQ(assertions.reports.size(), 2u);
    // 32769 is kPing, which deliver writes in decimal.
    EXPECT_NE(assertions.reports[0].find(
                  "Description: An exception escaped the window procedure for message 32769: "
                  "broken handler\n"),
              std::string::npos);
    EXPECT_NE(assertions.reports[1].find("broken too"), std::string::npos);
    // A direct send is C++ to C++: the caller gets the exception.
    EXPECT_THROW(loop.sendMessage(window.handle(), kPing, 1, 0), exceptions::GuiException);
}

// destroy is re-entered from the window's own WM_DESTROY, and the handler then throws. The handle
// must still end up gone, with WM_DESTROY seen once.
TEST_F(MessageLoopTest, DestroyIsSafeFromItsOwnMessagesAndWhenTheyThrow) {
    TestWindow window(loop);
    window.create();
    const WindowHandle handle = window.handle();
    window.handler = [&](MessageId message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_DESTROY) {
            window.destroy();
            throw exceptions::GuiException("failed in WM_DESTROY");
        }
        return std::nullopt;
    };
    EXPECT_THROW(window.destroy(), exceptions::GuiException);
    EXPECT_FALSE(loop.isWindow(handle));
    EXPECT_EQ(window.count(WM_DESTROY), 1u);
    // The loop's own destroy: a handle that names no window is refused.
    EXPECT_FALSE(loop.destroyWindow(handle));
}

}  // namespace
}  // namespace windows::window
