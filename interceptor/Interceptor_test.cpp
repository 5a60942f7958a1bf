/*
 * Drives Interceptor end to end on real loopback sockets. Each test points the configuration and
 * state folders at a fresh temporary folder and names the configured port in the environment. It
 * then checks the guard codes, the text from lastGuardError() and the reports in the assertion
 * log. A port held by TakenPort is one the proxy cannot take. Each new Interceptor built in one
 * test is a new run, which reads the port that the run before kept in the state file.
 */
#include "interceptor/Interceptor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

#include "interceptor/ProxyPort.h"
#include "support/TempFolder.h"

namespace interceptor {
namespace {

using ::testing::HasSubstr;

// Keeps the low byte of each wide character, which is enough for the ASCII texts compared here; a
// null pointer gives an empty string.
std::string narrow(const wchar_t* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text) {
        out.push_back(static_cast<char>(*text));
    }
    return out;
}

// Holds a loopback port (by default a free one) so that the proxy cannot take it.
class TakenPort {
  public:
    // With `wanted` 0 the kernel picks a free port, and getsockname then reads back the port
    // actually bound into `port`.
    explicit TakenPort(std::uint16_t wanted = 0) : _fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(wanted);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(_fd, reinterpret_cast<sockaddr*>(&address), size);
        ::listen(_fd, 1);
        ::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
    }
    ~TakenPort() { ::close(_fd); }
    TakenPort(const TakenPort&) = delete;
    TakenPort& operator=(const TakenPort&) = delete;
    std::uint16_t port;

  private:
    int _fd;
};

class InterceptorTest : public ::testing::Test {
  protected:
    // `taken` holds the configured port from the start, so by default that port is busy; a test
    // that wants it free resets `taken` or sets the variable again.
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
        ::setenv("XDG_STATE_HOME", folder.file("state").c_str(), 1);
        ::setenv("YARROW_PROXY_PORT", std::to_string(taken->port).c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("YARROW_PROXY_PORT");
        ::unsetenv("XDG_STATE_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
    }
    // An absent log file gives an empty string, because the unopened stream's iterators compare
    // equal at once.
    std::string logText() {
        std::ifstream file(folder.file("dllassertions.txt"));
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    testsupport::TempFolder folder;
    // Built in place when the fixture is constructed, before SetUp reads its port.
    std::optional<TakenPort> taken{std::in_place};
};

TEST_F(InterceptorTest, GuardingAProcessThatNeverFetchedTellsHowToSetItUp) {
    // The holder is a temporary destroyed at the end of this statement, so the port it found is
    // free again and the proxy gets the configured port itself.
    const auto port = TakenPort().port;  // free again once the holder is gone
    ::setenv("YARROW_PROXY_PORT", std::to_string(port).c_str(), 1);
    Interceptor interceptor;
    ASSERT_EQ(interceptor.initialize(7, folder.file("dllassertions.txt").c_str()), 0);
    // No guard has failed yet, so there is no text.
    EXPECT_EQ(interceptor.lastGuardError(), nullptr);
    // The test process never fetched mail through the proxy, so the guard fails with the set-up
    // instructions for the port in use.
    EXPECT_EQ(interceptor.guardProcess(static_cast<std::uint32_t>(::getpid())),
              Interceptor::kNotThroughFilter);
    EXPECT_EQ(narrow(interceptor.lastGuardError()), Interceptor::howToProtect(port));
    EXPECT_THAT(Interceptor::howToProtect(port),
                HasSubstr("incoming server 127.0.0.1, port " + std::to_string(port)));

    // A registration like the preload hook's makes the same process guarded, and guarding it again
    // gives the same code.
    interceptor.processes().add(::getpid(), "hook");
    EXPECT_EQ(interceptor.guardProcess(static_cast<std::uint32_t>(::getpid())), Interceptor::kGuarded);
    EXPECT_EQ(interceptor.guardProcess(static_cast<std::uint32_t>(::getpid())), Interceptor::kGuarded);
    // The second call must be harmless.
    interceptor.deinitialize();
    interceptor.deinitialize();
}

TEST_F(InterceptorTest, ATakenPortIsReplacedByAFreeOneThatIsKeptFromRunToRun) {
    // The state file where the replacement port is kept, read here to see what each run recorded.
    const ProxyPort state(folder.file("state/yarrowspamfilter/proxy-port"));
    const auto configured = taken->port;
    // Each call is one run: a new Interceptor starts, guards this process, and is destroyed when
    // the lambda returns; the guard text names the port it listened on.
    const auto start = [this] {
        Interceptor interceptor;
        EXPECT_EQ(interceptor.initialize(7, folder.file("dllassertions.txt").c_str()), 0);
        EXPECT_EQ(interceptor.guardProcess(static_cast<std::uint32_t>(::getpid())),
                  Interceptor::kNotThroughFilter);
        return narrow(interceptor.lastGuardError());
    };
    // Counts the log's reports of a move to `port`, so runs that change nothing can be shown to
    // add none.
    const auto reportsOfPort = [this](std::uint16_t port) {
        std::size_t count = 0;
        const auto text = logText();
        const auto needle = "so it listens on 127.0.0.1 port " + std::to_string(port) + " now";
        for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
            ++count;
        }
        return count;
    };

    // The configured port is taken: the next free one above it.
    auto guardText = start();
    const auto first = state.read();
    ASSERT_TRUE(first.has_value());
    // The first free port above the configured one, recorded with the configured port and this
    // process's id.
    const auto standIn = first->port;
    EXPECT_GT(standIn, configured);
    EXPECT_EQ(first->configured, configured);
    EXPECT_EQ(first->pid, ::getpid());
    EXPECT_EQ(guardText, Interceptor::howToProtect(standIn));
    EXPECT_THAT(
        logText(),
        HasSubstr("Interceptor report: the proxy cannot listen on 127.0.0.1 port " +
                  std::to_string(configured) + ": Address already in use; so it listens on 127.0.0.1 port " +
                  std::to_string(standIn) + " now. Set your e-mail programs to port " +
                  std::to_string(standIn) + " (kept for the next runs in " + state.path() + ")\n"));

    // The next runs keep it, also once the configured port is free, and say nothing new in the log.
    EXPECT_EQ(start(), Interceptor::howToProtect(standIn));
    // Saved before the holder goes, so the freed port can be named later.
    const auto freed = taken->port;
    taken.reset();
    EXPECT_EQ(start(), Interceptor::howToProtect(standIn));
    EXPECT_EQ(reportsOfPort(standIn), 1u);

    // When the kept port is taken in turn, the free configured one comes back, and that is news.
    {
        // Blocks the kept port for this one run only; the run falls back to the now free
        // configured port and records it.
        const TakenPort blocker(standIn);
        EXPECT_EQ(start(), Interceptor::howToProtect(freed));
    }
    EXPECT_EQ(reportsOfPort(freed), 1u);
    EXPECT_THAT(logText(), HasSubstr("Set your e-mail programs to port " + std::to_string(freed) +
                                     " (the configured port)"));
    EXPECT_EQ(state.read()->port, freed);
}

TEST_F(InterceptorTest, AStoppedProxyIsExplainedToTheUser) {
    // Frees the configured port so that initialize listens on it.
    taken.reset();
    Interceptor interceptor;
    ASSERT_EQ(interceptor.initialize(7, folder.file("dllassertions.txt").c_str()), 0);
    // Once the proxy is stopped, the guard reports that rather than a process outside the filter.
    interceptor.deinitialize();
    EXPECT_EQ(interceptor.guardProcess(static_cast<std::uint32_t>(::getpid())),
              Interceptor::kProxyNotRunning);
    EXPECT_THAT(narrow(interceptor.lastGuardError()),
                HasSubstr("The Yarrow Spam Filter mail proxy is not running: the filter has been stopped. "));
}

TEST_F(InterceptorTest, AProcessThatDoesNotRunIsNamed) {
    // Never initialized, yet the test expects the missing process to be named, not the stopped
    // proxy.
    Interceptor interceptor;
    EXPECT_EQ(interceptor.guardProcess(999999999u), Interceptor::kNoSuchProcess);
    EXPECT_EQ(narrow(interceptor.lastGuardError()), "The process 999999999 does not run (any more).");
}

}  // namespace
}  // namespace interceptor
