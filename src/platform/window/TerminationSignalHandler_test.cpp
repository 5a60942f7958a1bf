/*
 * Tests that SIGTERM and SIGINT become the close request to a modally running main window, in this
 * process and in a separate process shaped like the application. In-process tests raise the signal
 * with kill from inside WM_INITDIALOG, so it is handled by the handler's GLib sources while
 * runModal's nested loop runs. The last test starts the test binary again as a child in the
 * "application" role and talks to it through its standard input and output.
 */
#include "platform/window/TerminationSignalHandler.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <future>

#include "platform/window/MessageLoopImpl.h"
#include "platform/window/testing/ChildProcess.h"
#include "platform/window/testing/TestWindow.h"
#include "support/TempFolder.h"

namespace windows::window {
namespace {

using testing::ChildProcess;
using testing::TestWindow;

// Child: the application's shape: a main window serving deliveries runs modally under the handler.
const testing::ChildRole application("application", [](const std::vector<std::string>& arguments) {
    // Runs only in the child: it serves deliveries, reports the socket, and after the modal run
    // tells the parent whether the socket is gone.
    MessageLoopImpl loop;
    TestWindow main(loop);
    main.create();
    TerminationSignalHandler signals(loop, main.handle());
    std::string socket;
    main.handler = [&](MessageId message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_INITDIALOG) {
            // arguments.at(0) is the temporary folder the parent passes; the socket is created
            // inside it.
            main.serveCopyData(arguments.at(0));
            socket = main.copyDataSocketPath();
            // Reports the socket path to the parent, which waits for it before sending SIGTERM, so
            // the signal arrives once the window is serving.
            testing::writeLine(socket);
        }
        return std::nullopt;
    };
    main.runModal();
    // The socket is checked after runModal returns, when destroy() has torn down the delivery
    // server.
    testing::writeLine(std::filesystem::exists(socket) ? "ended, socket left" : "ended");
    return 0;
});

// One recorded WM_QUERYENDSESSION or WM_ENDSESSION with its parameters, to check the order and
// values of the close request.
struct Seen {
    MessageId message;
    WPARAM wParam;
    LPARAM lParam;
};

class TerminationSignalHandlerTest : public ::testing::Test {
  protected:
    MessageLoopImpl loop;
};

TEST_F(TerminationSignalHandlerTest, ASignalClosesTheMainWindowAndEndsItsModalRun) {
    // Each signal gets a fresh window and handler; the handler's destructor restores the signal
    // mask before the next one is built.
    for (const int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        TestWindow main(loop);
        main.create();
        TerminationSignalHandler signals(loop, main.handle());
        std::vector<Seen> seen;
        main.handler = [&](MessageId message, WPARAM wParam, LPARAM lParam) -> std::optional<LRESULT> {
            if (message == WM_INITDIALOG) {
                kill(getpid(), signalNumber);
            } else if (message == WM_QUERYENDSESSION || message == WM_ENDSESSION) {
                seen.push_back({message, wParam, lParam});
            }
            return std::nullopt;
        };
        // DefWindowProc answers WM_QUERYENDSESSION with 1, so the window is destroyed without
        // endModal and the run returns kEndedWithoutResult.
        EXPECT_EQ(main.runModal(), Window::kEndedWithoutResult);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].message, WM_QUERYENDSESSION);
        EXPECT_EQ(seen[0].lParam, ENDSESSION_CLOSEAPP);
        EXPECT_EQ(seen[1].message, WM_ENDSESSION);
        // wParam 1 reports the window's agreement to close.
        EXPECT_EQ(seen[1].wParam, 1u);
        EXPECT_EQ(seen[1].lParam, ENDSESSION_CLOSEAPP);
        EXPECT_EQ(main.count(WM_DESTROY), 1u);
    }
}

// endModal runs before the handler destroys the window, so runModal returns that result rather
// than kEndedWithoutResult.
TEST_F(TerminationSignalHandlerTest, AWindowThatEndsItselfOnTheRequestKeepsItsResult) {
    TestWindow main(loop);
    main.create();
    TerminationSignalHandler signals(loop, main.handle());
    main.handler = [&](MessageId message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_INITDIALOG) {
            kill(getpid(), SIGTERM);
        } else if (message == WM_QUERYENDSESSION) {
            main.endModal(IDOK);
            return 1;
        }
        return std::nullopt;
    };
    EXPECT_EQ(main.runModal(), IDOK);
}

// A refusal leaves the window existing at WM_ENDSESSION; the posted WM_CLOSE then ends the run
// through DefWindowProc with IDCANCEL.
TEST_F(TerminationSignalHandlerTest, AWindowThatRefusesStays) {
    TestWindow main(loop);
    main.create();
    TerminationSignalHandler signals(loop, main.handle());
    main.handler = [&](MessageId message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_INITDIALOG) {
            kill(getpid(), SIGTERM);
        } else if (message == WM_QUERYENDSESSION) {
            return 0;
        } else if (message == WM_ENDSESSION) {
            EXPECT_EQ(wParam, 0u);
            EXPECT_TRUE(main.exists());
            loop.postMessage(main.handle(), WM_CLOSE, 0, 0);
        }
        return std::nullopt;
    };
    EXPECT_EQ(main.runModal(), IDCANCEL);
    EXPECT_EQ(main.count(WM_ENDSESSION), 1u);
}

// Across processes, "ended" means the child's window closed and its socket was removed; exit code
// 0 means the process ended normally rather than being killed by the signal.
TEST_F(TerminationSignalHandlerTest, SigtermEndsTheApplicationProcessCleanly) {
    testsupport::TempFolder temp;
    ChildProcess child("application", {temp.path().string()});
    const std::string socket = child.readLine();
    ASSERT_FALSE(socket.empty());
    EXPECT_TRUE(std::filesystem::exists(socket));
    kill(child.pid(), SIGTERM);
    EXPECT_EQ(child.readLine(), "ended");
    EXPECT_EQ(child.wait(), 0);
    EXPECT_FALSE(std::filesystem::exists(socket));
}

}  // namespace
}  // namespace windows::window
