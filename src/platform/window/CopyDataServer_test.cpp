/*
 * Exercises CopyDataServer end to end on a real MessageLoopImpl. The fixture serves a TestWindow
 * whose handler records each WM_COPYDATA and answers through a replaceable function, and log lines
 * go into a vector instead of standard error. Clients run on other threads, through CopyDataClient
 * or through RawConnection for hand-made bytes, or in child processes. Meanwhile the test thread
 * runs the loop with runUntilReady, since the server reads and answers only while the loop turns.
 * The cases cover exact payloads, several frames per connection, bad frames, other users,
 * concurrency, modal runs, the socket file's lifetime, leftovers and a failing handler.
 */
#include "platform/window/CopyDataServer.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "platform/window/CopyDataClient.h"
#include "platform/window/CopyDataFrame.h"
#include "platform/window/CopyDataStruct.h"
#include "platform/window/MessageLoopImpl.h"
#include "platform/window/WindowExceptions.h"
#include "platform/window/testing/ChildProcess.h"
#include "platform/window/testing/RawConnection.h"
#include "platform/window/testing/TestWindow.h"
#include "support/RecordingAssertionHandler.h"
#include "support/TempFolder.h"
#include "support/exceptions/Exceptions.h"

namespace windows::window {
namespace {

using testing::ChildProcess;
using testing::kLimit;
using testing::RawConnection;
using testing::runUntilReady;
using testing::TestWindow;

// The user id the child switches to in AProcessOfAnotherUserIsRefused, and the number its expected
// refusal line quotes.
constexpr std::uint32_t kNobody = 65534;

// Child: delivers one frame as another user and tells what came back.
const testing::ChildRole deliverAsUser("deliver-as-user", [](const std::vector<std::string>& arguments) {
    // Arguments: the user id to become, then the socket path.
    const auto uid = static_cast<uid_t>(std::stoul(arguments.at(0)));
    // setgroups and setgid must come before setuid, because the process loses the privilege to
    // change its groups once it has given up its user.
    if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) {
        testing::writeLine("setuid failed");
        return 1;
    }
    try {
        const std::string payload = "+OK\r\nsecret\r\n.\r\n";
        const LRESULT answer = CopyDataClient(arguments.at(1)).send(0, payload.data(), payload.size());
        testing::writeLine("answer " + std::to_string(answer));
    } catch (const exceptions::DeliveryException&) {
        testing::writeLine("no answer");
    }
    return 0;
});

// Exits at once, so that its process id is known to belong to no living process.
const testing::ChildRole exitAtOnce("exit", [](const std::vector<std::string>&) { return 0; });

struct Received {
    std::uint64_t dwData;
    std::string bytes;
};

class CopyDataServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window.create();
        // lpData must never be null, even for an empty payload; the handler checks this and copies
        // exactly cbData bytes.
        window.handler = [this](MessageId message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
            if (message != WM_COPYDATA) {
                return std::nullopt;
            }
            const auto* record = reinterpret_cast<const CopyDataStruct*>(lParam);
            EXPECT_NE(record->lpData, nullptr);
            received.push_back(
                {record->dwData, std::string(static_cast<const char*>(record->lpData), record->cbData)});
            // The answer comes from the replaceable `answer` member, which returns 1 unless a test
            // sets another.
            return answer(received.back());
        };
        serve();
    }

    void serve() {
        // The log lambda captures the fixture, so log lines from the server are kept per test.
        server = std::make_unique<CopyDataServer>(loop, window.handle(), temp.path().string(),
                                                  [this](const std::string& line) { log.push_back(line); });
    }

    std::string refusal(const std::string& reason) const {
        return "yarrowspamfilter: refused a delivery on " + server->socketPath() + ": " + reason;
    }

    // Delivers with the client on another thread while this one runs the loop.
    LRESULT deliver(std::uint64_t dwData, const std::string& payload) {
        const std::string path = server->socketPath();
        auto reply = std::async(std::launch::async, [&] {
            return CopyDataClient(path).send(dwData, payload.data(), payload.size());
        });
        // EXPECT and not ASSERT, because this helper returns a value; reply.get() still waits for
        // the client if the limit passed.
        EXPECT_TRUE(runUntilReady(loop, reply));
        return reply.get();
    }

    template <typename F>
    auto onOtherThread(F function) {
        auto result = std::async(std::launch::async, function);
        EXPECT_TRUE(runUntilReady(loop, result));
        return result.get();
    }

    testsupport::TempFolder temp;
    MessageLoopImpl loop;
    TestWindow window{loop};
    std::unique_ptr<CopyDataServer> server;
    std::vector<std::string> log;
    std::vector<Received> received;
    std::function<LRESULT(const Received&)> answer = [](const Received&) { return 1; };
};

TEST_F(CopyDataServerTest, DeliversEachPayloadExactlyAndReturnsTheAnswer) {
    // Nine bytes built with an explicit length, so the embedded and trailing NUL bytes are part of
    // the payload.
    std::string binary("\0\x01\xff\r\n.\r\n\0", 9);
    std::string large(1 << 20, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) {
        // Byte i is i * 7 truncated to a char, so the pattern repeats only every 256 bytes, and a
        // shifted or reordered chunk would not compare equal.
        large[i] = static_cast<char>(i * 7);
    }
    struct Case {
        std::uint64_t dwData;
        std::string payload;
        LRESULT answer;
    } cases[] = {
        {0, "+OK 120 octets\r\nSubject: hi\r\n\r\nbody\r\n.\r\n", 2},
        {0, "", 1},
        {0xFFFFFFFFFFFFFFFFull, binary, -5},
        {1, large, 0x7FFFFFFFFFFFFFFFll},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload.size());
        received.clear();
        answer = [&](const Received&) { return c.answer; };
        EXPECT_EQ(deliver(c.dwData, c.payload), c.answer);
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].dwData, c.dwData);
        // EXPECT_TRUE on == avoids printing a megabyte of payload if the comparison fails.
        EXPECT_TRUE(received[0].bytes == c.payload);
    }
    EXPECT_TRUE(log.empty());
}

TEST_F(CopyDataServerTest, SeveralFramesOnOneConnectionAreAnsweredInTurn) {
    // Each answer is ten times its frame's dwData, so the answers show both the order and which
    // frame each belongs to.
    answer = [](const Received& r) { return static_cast<LRESULT>(r.dwData * 10); };
    const std::string path = server->socketPath();
    const auto answers = onOtherThread([&] {
        RawConnection connection(path);
        // All three frames go in one write, the middle one empty, so the server must find the
        // frame boundaries inside the stream.
        connection.send(RawConnection::frame(1, "one") + RawConnection::frame(2, "") +
                        RawConnection::frame(3, "3"));
        std::vector<std::optional<LRESULT>> result;
        for (int i = 0; i < 3; ++i) {
            result.push_back(connection.readAnswer());
        }
        return result;
    });
    EXPECT_EQ(answers, (std::vector<std::optional<LRESULT>>{10, 20, 30}));
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].bytes, "one");
    EXPECT_EQ(received[2].bytes, "3");
}

TEST_F(CopyDataServerTest, BadFramesAreRefusedLoggedAndClosedWithoutReachingTheWindow) {
    struct Case {
        const char* name;
        std::string bytes;
        // Each case feeds bytes on a fresh connection and then ends the client's side. A refused
        // frame must close the connection without an answer, log exactly one line and never reach
        // the window.
        std::string reason;  // empty: a quiet close
    } cases[] = {
        {"header cut short", "\x01\x02\x03\x04\x05", "the connection ended after 5 of the 12 header bytes"},
        {"payload cut short", RawConnection::header(0, 100) + std::string(10, 'x'),
         "the connection ended after 10 of the 100 payload bytes"},
        {"oversized", RawConnection::header(0, CopyDataFrame::kMaxPayload + 1),
         "the frame announces 67108865 payload bytes, over the limit of 67108864"},
        {"good frame then a cut one", RawConnection::frame(0, "ok") + "\x01", ""},
        {"nothing at all", "", ""},
    };
    const std::string path = server->socketPath();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        received.clear();
        const auto answers = onOtherThread([&] {
            RawConnection connection(path);
            connection.send(c.bytes);
            connection.finishWriting();
            std::vector<LRESULT> result;
            // Answers are read until the server closes the connection; the number of answers shows
            // how far the server got.
            while (const auto reply = connection.readAnswer()) {
                result.push_back(*reply);
            }
            return result;
        });
        const bool goodFirst = std::string(c.name) == "good frame then a cut one";
        EXPECT_EQ(answers.size(), goodFirst ? 1u : 0u);
        EXPECT_EQ(received.size(), goodFirst ? 1u : 0u);
        if (goodFirst) {
            // The cut frame after it is refused like any other.
            ASSERT_TRUE(loop.runUntil([&] { return !log.empty(); }, kLimit));
            EXPECT_EQ(log, std::vector<std::string>(
                               {refusal("the connection ended after 1 of the 12 header bytes")}));
        } else if (c.reason.empty()) {
            EXPECT_TRUE(log.empty());
        } else {
            ASSERT_TRUE(loop.runUntil([&] { return !log.empty(); }, kLimit));
            EXPECT_EQ(log, std::vector<std::string>({refusal(c.reason)}));
        }
    }
    // The server is none the worse.
    EXPECT_EQ(deliver(0, "after"), 1);
}

// A payload exactly at kMaxPayload passes, because the server refuses only sizes over the limit.
TEST_F(CopyDataServerTest, TheLargestFrameAllowedIsDelivered) {
    std::size_t size = 0;
    window.handler = [&](MessageId message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        if (message == WM_COPYDATA) {
            size = reinterpret_cast<const CopyDataStruct*>(lParam)->cbData;
            return 2;
        }
        return std::nullopt;
    };
    const std::string payload(CopyDataFrame::kMaxPayload, 'a');
    EXPECT_EQ(deliver(0, payload), 2);
    EXPECT_EQ(size, CopyDataFrame::kMaxPayload);
}

TEST_F(CopyDataServerTest, AnotherUsersFramesAreRefused) {
    // The peer is this very process, so its uid differs from the allowed one by exactly one, which
    // makes the refusal line predictable.
    server->allowOnlyUserForTesting(getuid() + 1);
    const std::string path = server->socketPath();
    const auto reply = onOtherThread([&] {
        RawConnection connection(path);
        connection.send(RawConnection::frame(0, "mail"));
        return connection.readAnswer();
    });
    // No value: the server closed the connection without answering.
    EXPECT_FALSE(reply.has_value());
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(log, std::vector<std::string>({refusal("the peer runs as user " + std::to_string(getuid()) +
                                                     ", not as user " + std::to_string(getuid() + 1))}));
}

TEST_F(CopyDataServerTest, AProcessOfAnotherUserIsRefused) {
    // Only root can switch the child to another user.
    if (getuid() != 0) {
        GTEST_SKIP() << "needs root to run a process as another user";
    }
    // Let the other user reach the socket at all, so that the server's own check is what refuses.
    std::filesystem::permissions(temp.path(), std::filesystem::perms::all);
    std::filesystem::permissions(server->socketPath(), std::filesystem::perms::all);
    ChildProcess child("deliver-as-user", {std::to_string(kNobody), server->socketPath()});
    auto output = std::async(std::launch::async, [&] { return child.readLine(); });
    ASSERT_TRUE(runUntilReady(loop, output));
    EXPECT_EQ(output.get(), "no answer");
    EXPECT_TRUE(received.empty());
    // The allowed user is 0 because the test runs as root.
    EXPECT_EQ(log, std::vector<std::string>({refusal("the peer runs as user 65534, not as user 0")}));
    EXPECT_EQ(child.wait(), 0);
}

TEST_F(CopyDataServerTest, ManyClientsAtOnceAreAllAnsweredWhileOneStalls) {
    answer = [](const Received& r) { return static_cast<LRESULT>(r.dwData); };
    const std::string path = server->socketPath();
    // One connection sends 3 of the 12 header bytes and stays open throughout. Meanwhile six
    // threads each make five deliveries on fresh connections, 30 in all, with unique ids of client
    // * 100 + i and payloads from 1000 to 5000 bytes.
    const auto allAnswered = onOtherThread([&] {
        RawConnection stalled(path);
        stalled.send("\x01\x02\x03");
        std::vector<std::future<bool>> clients;
        for (std::uint64_t client = 0; client < 6; ++client) {
            clients.push_back(std::async(std::launch::async, [&path, client] {
                bool right = true;
                for (std::uint64_t i = 0; i < 5; ++i) {
                    const std::uint64_t id = client * 100 + i;
                    const std::string payload(static_cast<std::size_t>(1000 * (i + 1)), 'm');
                    right = right && CopyDataClient(path).send(id, payload.data(), payload.size()) ==
                                         static_cast<LRESULT>(id);
                }
                return right;
            }));
        }
        bool all = true;
        for (auto& client : clients) {
            // get() comes before &&, so every future is waited for even after a failure.
            all = client.get() && all;
        }
        return all;
    });
    EXPECT_TRUE(allAnswered);
    EXPECT_EQ(received.size(), 30u);
}

TEST_F(CopyDataServerTest, AFrameIsDeliveredAndAnsweredWhileAModalRunIsInProgress) {
    // The fixture's server is dropped; this test serves main's socket from main's handler instead.
    server.reset();
    TestWindow main(loop);
    TestWindow dialog(loop);
    const std::string folder = temp.path().string();
    std::future<LRESULT> client;
    bool deliveredDuringDialog = false;
    constexpr MessageId kOpenDialog = WM_APP + 1;
    main.handler = [&](MessageId message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        switch (message) {
            // main serves its socket and posts kOpenDialog, so the dialog's modal run starts from
            // inside main's own modal run.
            case WM_INITDIALOG:
                main.serveCopyData(folder);
                loop.postMessage(main.handle(), kOpenDialog, 0, 0);
                return 1;
            case kOpenDialog:
                dialog.runModal();
                main.endModal(IDOK);
                return 0;
            case WM_COPYDATA: {
                const auto* record = reinterpret_cast<const CopyDataStruct*>(lParam);
                // Records whether the frame arrived while the dialog's nested modal run was in
                // progress.
                deliveredDuringDialog = dialog.isInModalRun();
                EXPECT_EQ(std::string(static_cast<const char*>(record->lpData), record->cbData), "spam?");
                return 2;
            }
        }
        return std::nullopt;
    };
    dialog.handler = [&](MessageId message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_INITDIALOG) {
            client = std::async(std::launch::async, [path = main.copyDataSocketPath()] {
                return CopyDataClient(path).send(0, "spam?", 5);
            });
            // A 5 ms timer polls the client's future, and the dialog closes only once the answer
            // has come back.
            loop.setTimer(dialog.handle(), 1, 5);
        } else if (message == WM_TIMER &&
                   client.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            dialog.endModal(IDOK);
        }
        return std::nullopt;
    };
    EXPECT_EQ(main.runModal(), IDOK);
    EXPECT_EQ(client.get(), 2);
    EXPECT_TRUE(deliveredDuringDialog);
}

// The first frame's handler blocks in a modal run. The nested loop must still accept and answer a
// second client, and only then does the first frame get its answer of 10.
TEST_F(CopyDataServerTest, AModalRunOpenedForOneFrameStillAnswersOtherClients) {
    TestWindow box(loop);
    const std::string path = server->socketPath();
    std::future<LRESULT> second;
    answer = [&](const Received& r) -> LRESULT {
        if (r.dwData == 1) {
            // The first frame's handler shows a modal box; the second client arrives meanwhile.
            box.runModal();
            return 10;
        }
        EXPECT_TRUE(box.isInModalRun());
        return 20;
    };
    box.handler = [&](MessageId message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_INITDIALOG) {
            // The second client starts when the box opens, so its frame can arrive only during the
            // modal run.
            second = std::async(std::launch::async, [&] { return CopyDataClient(path).send(2, "two", 3); });
            loop.setTimer(box.handle(), 1, 5);
        } else if (message == WM_TIMER &&
                   second.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            box.endModal(IDOK);
        }
        return std::nullopt;
    };
    EXPECT_EQ(deliver(1, "one"), 10);
    EXPECT_EQ(second.get(), 20);
}

TEST_F(CopyDataServerTest, TheSocketLivesExactlyAsLongAsItsWindowServesIt) {
    const std::string path = server->socketPath();
    EXPECT_EQ(path, temp.path().string() + "/" + std::to_string(window.handle()) + ".sock");
    struct stat status {};
    ASSERT_EQ(lstat(path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    // Only the owner may read and write the socket file.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    server.reset();
    EXPECT_FALSE(std::filesystem::exists(path));

    // Through the window: the file goes with it.
    window.serveCopyData(temp.path().string());
    EXPECT_EQ(window.copyDataSocketPath(), path);
    EXPECT_TRUE(std::filesystem::exists(path));
    // Destroying the window ends its server, whose destructor removes the file.
    window.destroy();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(window.copyDataSocketPath(), "");
}

TEST_F(CopyDataServerTest, LeftoversOfDeadProcessesAreReplaced) {
    server.reset();
    ChildProcess dead("exit", {});
    ASSERT_EQ(dead.wait(), 0);
    // A handle naming the dead child: its process id shifted above the lowest 20 bits, with 1
    // below.
    const auto deadHandle = (static_cast<std::uint64_t>(dead.pid()) << 20) | 1;
    const std::string deadSocket = temp.file(std::to_string(deadHandle) + ".sock");
    // A handle of this living process, so its file must survive the scan even though no window
    // serves it.
    const auto liveHandle = (static_cast<std::uint64_t>(getpid()) << 20) | 0xFFFFF;
    const std::string liveSocket = temp.file(std::to_string(liveHandle) + ".sock");
    const std::string ownPath = temp.file(CopyDataServer::socketName(window.handle()));
    for (const std::string& file : {deadSocket, liveSocket, ownPath}) {
        // Plain files will do, because the scan goes by the name and the process id alone. The
        // file at the window's own path must be replaced, or binding would fail.
        std::ofstream(file) << "left over";
    }
    serve();
    EXPECT_FALSE(std::filesystem::exists(deadSocket));
    EXPECT_TRUE(std::filesystem::exists(liveSocket));
    EXPECT_EQ(deliver(0, "hello"), 1);
}

TEST_F(CopyDataServerTest, APathTooLongForASocketIsAClearError) {
    // A folder name of 100 bytes inside the temporary folder makes the socket path longer than
    // sun_path can hold.
    const std::string folder = temp.file(std::string(100, 'f'));
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/" + CopyDataServer::socketName(window.handle());
    try {
        CopyDataServer tooLong(loop, window.handle(), folder);
        FAIL() << "served " << path;
    } catch (const exceptions::DeliveryException& e) {
        // 107 is one less than the size of sun_path, because the terminating zero byte needs the
        // last place.
        EXPECT_EQ(std::string(e.what()), CopyDataServer::kServeFailedText + path + ": the path is " +
                                             std::to_string(path.size()) +
                                             " bytes long, and a socket path has at most 107.");
    }
}

TEST_F(CopyDataServerTest, AWindowThatEndsWhileHandlingAFrameStillAnswersIt) {
    server.reset();
    window.serveCopyData(temp.path().string());
    const std::string path = window.copyDataSocketPath();
    window.handler = [&](MessageId message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_COPYDATA) {
            // Destroying the window inside its own handler destroys the server while dispatch is
            // still running; the answer must still arrive through the server's non-blocking send.
            window.destroy();
            return 2;
        }
        return std::nullopt;
    };
    const auto reply = onOtherThread([&] {
        RawConnection connection(path);
        connection.send(RawConnection::frame(0, "last one"));
        return connection.readAnswer();
    });
    EXPECT_EQ(reply, std::optional<LRESULT>(2));
    EXPECT_FALSE(window.exists());
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A handler that throws makes the delivery answer 0 and produces exactly one assertion report that
// carries the exception's message. The second delivery shows that the server keeps serving
// afterwards.
TEST_F(CopyDataServerTest, AFailingHandlerAnswersZeroAndIsReported) {
    testsupport::RecordingAssertionHandler assertions;
    debug::AssertionHandlerInitializer installed(assertions);
    answer = [](const Received&) -> LRESULT { throw exceptions::MailStorageException("disk full"); };
    EXPECT_EQ(deliver(0, "mail"), 0);
    ASSERT_EQ(assertions.reports.size(), 1u);
    EXPECT_NE(assertions.reports[0].find("disk full"), std::string::npos);
    EXPECT_EQ(deliver(0, "mail"), 0);
}

}  // namespace
}  // namespace windows::window
