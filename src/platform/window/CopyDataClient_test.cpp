/*
 * Tests CopyDataClient against sockets in a temporary folder. SilentSocket makes crash leftovers
 * and listeners that never answer, TestWindow::serveCopyData gives a real server on the fixture's
 * loop, and a child process in the role "send" delivers from another process. Each failure test
 * checks the exception type and its full text, built from the client's text prefixes. The success
 * tests run the loop with runUntilReady while the client waits on another thread or process,
 * because the server reads and answers only while the loop runs.
 */
#include "platform/window/CopyDataClient.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <future>

#include "platform/window/CopyDataFrame.h"
#include "platform/window/CopyDataStruct.h"
#include "platform/window/MessageLoopImpl.h"
#include "platform/window/WindowExceptions.h"
#include "platform/window/testing/ChildProcess.h"
#include "platform/window/testing/TestWindow.h"
#include "support/TempFolder.h"
#include "support/exceptions/Exceptions.h"
#include "support/exceptions/SystemErrorText.h"

namespace windows::window {
namespace {

using testing::ChildProcess;
using testing::runUntilReady;
using testing::TestWindow;

// Child: delivers to the running application in a folder, the way `yarrow send` will, and prints its
// own window handle and the answer.
const testing::ChildRole sendToApplication("send", [](const std::vector<std::string>& arguments) {
    // The child needs a loop and window of its own only so that it has a window handle to report;
    // the parent uses it to check which process the handle names.
    MessageLoopImpl loop;
    TestWindow window(loop);
    window.create();
    // The handle line comes first so that the parent's first readLine gets it before the answer or
    // error line.
    testing::writeLine(std::to_string(window.handle()));
    try {
        // The folder comes as the first argument from the parent, which serves its own window
        // there.
        const auto client = CopyDataClient::toRunningApplication(arguments.at(0));
        // Nine bytes: exactly the length of "from afar", so the payload has no trailing NUL; the
        // parent expects the answer line "answer 2".
        testing::writeLine("answer " + std::to_string(client.send(0, "from afar", 9)));
    } catch (const exceptions::Exception& e) {
        // An error still yields one line, so the parent's second readLine gets the exception text
        // instead of nothing.
        testing::writeLine(e.what());
    }
    return 0;
});

// A socket that is bound and listened on, but never accepted from or answered.
class SilentSocket {
  public:
    // With `listening` the socket queues connections in its backlog but never accepts them, so a
    // client connects and then waits until its time-out. Without it, the file stays after the
    // close and a connect fails with ECONNREFUSED. Errors of socket, bind and listen are not
    // checked here.
    explicit SilentSocket(const std::string& path, bool listening) {
        _fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // strncpy leaves room for the terminating zero byte, which the value-initialised address
        // already holds.
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        bind(_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
        if (listening) {
            listen(_fd, 4);
        } else {
            // A crashed application's leftover: the file stays, nobody listens.
            close(_fd);
            _fd = -1;
        }
    }
    // Closing the listening socket does not remove its file; TempFolder's cleanup does that.
    ~SilentSocket() {
        if (_fd >= 0) {
            close(_fd);
        }
    }

  private:
    // Stays -1 for a leftover, so the destructor closes nothing.
    int _fd = -1;
};

class CopyDataClientTest : public ::testing::Test {
  protected:
    testsupport::TempFolder temp;
    MessageLoopImpl loop;
};

// A missing folder and a folder with only a dead socket give the same "not running" text. A client
// aimed at a path raises kNoListenerText followed by the system's text for the connect error,
// which tells a leftover file (ECONNREFUSED) from no file at all (ENOENT).
TEST_F(CopyDataClientTest, NoApplicationIsAClearError) {
    const std::string folder = temp.path().string();
    SilentSocket leftover(temp.file("123.sock"), false);
    struct Case {
        const char* name;
        std::function<void()> attempt;
        std::string text;
    } cases[] = {
        {"only a leftover socket", [&] { CopyDataClient::toRunningApplication(folder); },
         CopyDataClient::kNotRunningText + ("no socket in " + folder) + " accepts a connection."},
        {"missing folder", [&] { CopyDataClient::toRunningApplication(folder + "/none"); },
         CopyDataClient::kNotRunningText + ("no socket in " + folder) + "/none accepts a connection."},
        {"leftover socket by path", [&] { CopyDataClient(folder + "/123.sock").send(0, "x", 1); },
         CopyDataClient::kNoListenerText + folder + "/123.sock.\n\n" +
             exceptions::systemErrorText(ECONNREFUSED)},
        {"no file by path", [&] { CopyDataClient(folder + "/9.sock").send(0, "x", 1); },
         CopyDataClient::kNoListenerText + folder + "/9.sock.\n\n" + exceptions::systemErrorText(ENOENT)},
    };
    // Every case must raise NoApplicationException; any other exception type escapes the loop and
    // fails the test.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.attempt();
            // Reached only when the attempt returned normally.
            FAIL() << "no exception";
        } catch (const exceptions::NoApplicationException& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
    }
}

// Leftovers sit on both sides of the served socket in creation order, so the client must choose by
// which socket accepts, not by file age alone.
TEST_F(CopyDataClientTest, TheRunningApplicationIsTheSocketThatAccepts) {
    SilentSocket leftover(temp.file("1.sock"), false);
    TestWindow application(loop);
    application.create();
    // The handler is never called here; the test only checks which socket the client picked.
    application.handler = [](MessageId message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        return message == WM_COPYDATA ? std::optional<LRESULT>(2) : std::nullopt;
    };
    application.serveCopyData(temp.path().string());
    SilentSocket olderLeftover(temp.file("2.sock"), false);
    const auto client = CopyDataClient::toRunningApplication(temp.path().string());
    EXPECT_EQ(client.socketPath(), application.copyDataSocketPath());
}

// The silent socket accepts into its backlog, so the connection succeeds and only the 100 ms
// time-out ends the wait; the text quotes the time-out in milliseconds.
TEST_F(CopyDataClientTest, AnApplicationThatDoesNotAnswerTimesOut) {
    const std::string path = temp.file("silent.sock");
    SilentSocket silent(path, true);
    try {
        CopyDataClient(path, std::chrono::milliseconds(100)).send(0, "mail", 4);
        FAIL() << "an answer came";
    } catch (const exceptions::DeliveryTimeoutException& e) {
        EXPECT_EQ(std::string(e.what()),
                  CopyDataClient::kNoAnswerInTimeText + path + " did not answer within 100 ms.");
    }
}

// The socket file does not exist, yet the exception is IllegalArgumentException and not
// NoApplicationException, so the size check comes before any connection attempt. The expected text
// names the limit and the size one past it.
TEST_F(CopyDataClientTest, APayloadOverTheLimitIsNotSent) {
    const std::string payload(CopyDataFrame::kMaxPayload + 1u, 'x');
    try {
        CopyDataClient(temp.file("none.sock")).send(0, payload.data(), payload.size());
        FAIL() << "sent";
    } catch (const exceptions::IllegalArgumentException& e) {
        EXPECT_STREQ(e.what(), "A delivery carries at most 67108864 bytes, not 67108865.");
    }
}

// A full delivery from another process: the child finds this window's socket by scanning the
// folder, sends nine bytes and prints the answer the handler returned.
TEST_F(CopyDataClientTest, AnotherProcessDeliversAndGetsTheAnswer) {
    TestWindow application(loop);
    application.create();
    std::string payload;
    application.handler = [&](MessageId message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        if (message != WM_COPYDATA) {
            return std::nullopt;
        }
        const auto* record = reinterpret_cast<const CopyDataStruct*>(lParam);
        payload.assign(static_cast<const char*>(record->lpData), record->cbData);
        return 2;
    };
    application.serveCopyData(temp.path().string());
    ChildProcess child("send", {temp.path().string()});
    // The child's lines are read on another thread because this thread must keep the loop running
    // for the server to answer.
    auto lines = std::async(std::launch::async, [&] {
        const std::string handle = child.readLine();
        return std::make_pair(handle, child.readLine());
    });
    // ASSERT stops the test if the loop's time limit passes before both lines arrive.
    ASSERT_TRUE(runUntilReady(loop, lines));
    const auto [childHandle, answer] = lines.get();
    EXPECT_EQ(answer, "answer 2");
    EXPECT_EQ(payload, "from afar");
    // Window handles name their process: the child's differs from every handle of ours.
    ASSERT_FALSE(childHandle.empty());
    // The window handle's bits above the lowest 20 must equal the child's process id, which is why
    // a handle of the child can never equal one of this process.
    EXPECT_EQ(std::stoull(childHandle) >> 20, static_cast<std::uint64_t>(child.pid()));
    // The child returns 0 after printing, whether the send succeeded or raised.
    EXPECT_EQ(child.wait(), 0);
}

}  // namespace
}  // namespace windows::window
