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

#include "support/TempFolder.h"

namespace interceptor {
namespace {

using ::testing::HasSubstr;

std::string narrow(const wchar_t* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text) {
        out.push_back(static_cast<char>(*text));
    }
    return out;
}

// Holds a loopback port so that the proxy cannot take it.
class TakenPort {
  public:
    TakenPort() : _fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(_fd, reinterpret_cast<sockaddr*>(&address), size);
        ::listen(_fd, 1);
        ::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
    }
    ~TakenPort() { ::close(_fd); }
    std::uint16_t port;

  private:
    int _fd;
};

class InterceptorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
        ::setenv("YARROW_PROXY_PORT", std::to_string(taken.port).c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("YARROW_PROXY_PORT");
        ::unsetenv("XDG_CONFIG_HOME");
    }
    std::string logText() {
        std::ifstream file(folder.file("dllassertions.txt"));
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    testsupport::TempFolder folder;
    TakenPort taken;
};

TEST_F(InterceptorTest, GuardingAProcessThatNeverFetchedTellsHowToSetItUp) {
    const auto port = TakenPort().port;  // free again once the holder is gone
    ::setenv("YARROW_PROXY_PORT", std::to_string(port).c_str(), 1);
    Interceptor interceptor;
    ASSERT_EQ(interceptor.initialize(7, folder.file("dllassertions.txt").c_str()), 0);
    EXPECT_EQ(interceptor.lastGuardError(), nullptr);
    EXPECT_EQ(interceptor.guardProcess(static_cast<std::uint32_t>(::getpid())),
              Interceptor::kNotThroughFilter);
    EXPECT_EQ(narrow(interceptor.lastGuardError()), Interceptor::howToProtect(port));
    EXPECT_THAT(Interceptor::howToProtect(port),
                HasSubstr("incoming server 127.0.0.1, port " + std::to_string(port)));

    interceptor.processes().add(::getpid(), "hook");
    EXPECT_EQ(interceptor.guardProcess(static_cast<std::uint32_t>(::getpid())), Interceptor::kGuarded);
    EXPECT_EQ(interceptor.guardProcess(static_cast<std::uint32_t>(::getpid())), Interceptor::kGuarded);
    interceptor.deinitialize();
    interceptor.deinitialize();
}

TEST_F(InterceptorTest, APortInUseIsLoggedAndExplainedToTheUser) {
    Interceptor interceptor;
    EXPECT_EQ(interceptor.initialize(7, folder.file("dllassertions.txt").c_str()), -1);
    const auto reason = "the proxy cannot listen on 127.0.0.1 port " + std::to_string(taken.port) +
                        ": Address already in use";
    EXPECT_THAT(logText(), HasSubstr("Interceptor report: the mail proxy could not start: " + reason + "\n"));
    EXPECT_EQ(interceptor.guardProcess(static_cast<std::uint32_t>(::getpid())),
              Interceptor::kProxyNotRunning);
    EXPECT_THAT(narrow(interceptor.lastGuardError()),
                HasSubstr("The Yarrow Spam Filter mail proxy is not running: " + reason + ". "));
}

TEST_F(InterceptorTest, AProcessThatDoesNotRunIsNamed) {
    Interceptor interceptor;
    EXPECT_EQ(interceptor.guardProcess(999999999u), Interceptor::kNoSuchProcess);
    EXPECT_EQ(narrow(interceptor.lastGuardError()), "The process 999999999 does not run (any more).");
}

}  // namespace
}  // namespace interceptor
