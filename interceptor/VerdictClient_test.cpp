/*
 * Tests VerdictClient against a FakeApplication listening on a socket in a temporary folder. The
 * tests cover the frame layout, the mapping of answers, the failures that let a message pass
 * unchanged, the size limit and the rule for the socket path. Each test runs its own fake, and
 * answers or delays set on it apply to the next ask.
 */
#include "interceptor/VerdictClient.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "interceptor/testing/FakeApplication.h"
#include "support/TempFolder.h"

namespace interceptor {
namespace {

using testing::FakeApplication;
using Verdict = VerdictClient::Verdict;

// Each test gets a fresh temporary folder and a socket path inside it.
class VerdictClientTest : public ::testing::Test {
  protected:
    testsupport::TempFolder folder;
    std::string path = folder.file("42.sock");
};

TEST_F(VerdictClientTest, SendsOneFrameOfKindZeroWithTheWholeReply) {
    FakeApplication application(path);
    // The length is given explicitly so the embedded NUL byte is kept. The frame must carry all 33
    // bytes.
    const std::string reply("+OK\r\nSubject: \0bytes\r\n\r\nbody\r\n.\r\n", 33);
    VerdictClient(path, 5000).ask(reply);
    const auto frames = application.frames();
    ASSERT_EQ(frames.size(), 1u);
    // Eight zero bytes for kind 0, followed by the reply length 33 as four little-endian bytes.
    const std::string header("\0\0\0\0\0\0\0\0\x21\0\0\0", 12);
    EXPECT_EQ(frames[0], header + reply);
}

TEST_F(VerdictClientTest, MapsTheApplicationsAnswers) {
    FakeApplication application(path);
    const std::pair<std::int64_t, Verdict> cases[] = {
        {2, Verdict::kSpam}, {1, Verdict::kGood},  {0, Verdict::kPass},
        {3, Verdict::kPass}, {-2, Verdict::kPass}, {std::int64_t{1} << 33 | 2, Verdict::kPass},
    };
    for (const auto& [answer, verdict] : cases) {
        SCOPED_TRACE(answer);
        application.answer = answer;
        const auto result = VerdictClient(path, 5000).ask("+OK\r\n.\r\n");
        EXPECT_EQ(result.verdict, verdict);
        // The reason is empty exactly when the verdict is spam or good.
        EXPECT_EQ(result.reason.empty(), verdict != Verdict::kPass);
    }
    application.answer = 0;
    EXPECT_EQ(VerdictClient(path, 5000).ask("+OK\r\n.\r\n").reason,
              "the application answered 0 (not 1 or 2)");
}

TEST_F(VerdictClientTest, PassesWhenTheApplicationIsLateSilentOrGone) {
    {
        FakeApplication application(path);
        // The delay is far beyond the 100 ms deadline, so the reason carries the "(100 ms)"
        // suffix.
        application.delayMs = 1500;
        EXPECT_EQ(VerdictClient(path, 100).ask("+OK\r\n.\r\n").reason,
                  "no verdict within the deadline (100 ms)");
        application.delayMs = 0;
        application.answer = FakeApplication::kNoAnswer;
        EXPECT_EQ(VerdictClient(path, 5000).ask("+OK\r\n.\r\n").reason,
                  "the application closed the connection without a verdict");
    }
    // Once the fake is out of scope, connecting fails with "No such file or directory" and the
    // message passes.
    const auto gone = VerdictClient(path, 5000).ask("+OK\r\n.\r\n");
    EXPECT_EQ(gone.verdict, Verdict::kPass);
    EXPECT_EQ(gone.reason,
              "the application does not answer at " + path + ": No such file or directory (error code 2)");
}

TEST_F(VerdictClientTest, AMessageOverTheFrameLimitPassesWithoutBeingSent) {
    FakeApplication application(path);
    // One byte more than 64 MiB, which this test takes as the frame limit. The fake must receive
    // no frame at all.
    const std::string huge(std::size_t{64} * 1024 * 1024 + 1, 'x');
    const auto answer = VerdictClient(path, 5000).ask(huge);
    EXPECT_EQ(answer.verdict, Verdict::kPass);
    EXPECT_EQ(answer.reason, "the message is too large for one frame");
    EXPECT_TRUE(application.frames().empty());
}

TEST(VerdictClientPathTest, NamesTheSocketAfterTheWindowHandle) {
    // The environment is shared by the whole process, so the variable is saved here and restored
    // at the end.
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string old = saved != nullptr ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
    EXPECT_EQ(VerdictClient::socketPathFor(1234567), "/run/user/1000/yarrowspamfilter/1234567.sock");
    ::unsetenv("XDG_RUNTIME_DIR");
    // Without it: the user's private session folder where the machine has one, else /tmp.
    const std::string session = "/run/user/" + std::to_string(::getuid());
    struct stat status {};
    // This mirrors the rule: the session folder counts only when it is a real directory owned by
    // this user with no group or other permission bits.
    const bool privateSession = ::lstat(session.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
                                status.st_uid == ::getuid() && (status.st_mode & 077) == 0;
    EXPECT_EQ(VerdictClient::socketPathFor(7),
              privateSession ? session + "/yarrowspamfilter/7.sock"
                             : "/tmp/yarrowspamfilter-" + std::to_string(::getuid()) + "/7.sock");
    // If the variable was unset at the start, it is left unset.
    if (saved != nullptr) {
        ::setenv("XDG_RUNTIME_DIR", old.c_str(), 1);
    }
}

}  // namespace
}  // namespace interceptor
