#include "interceptor/ProxyPort.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "support/TempFolder.h"

namespace interceptor {
namespace {

// Comments, spaces around '=', CRLF endings and unknown keys are tolerated; a missing
// configured-port, a port of 0 or above 65535, trailing characters after a number or a negative
// pid reject the whole text.
TEST(ProxyPortTest, ReadsOnlyAWholeValidState) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"port = 11111\nconfigured-port = 11110\npid = 42\n", true},
        {"# comment\n  port=11111  \r\nconfigured-port = 11110\r\nlater-key = x\n", true},
        {"port = 11111\n", false},
        {"port = 0\nconfigured-port = 11110\n", false},
        {"port = 70000\nconfigured-port = 11110\n", false},
        {"port = 11111x\nconfigured-port = 11110\n", false},
        {"port = 11111\nconfigured-port = 11110\npid = -3\n", false},
        {"", false},
    };
    for (const auto& one : cases) {
        EXPECT_EQ(ProxyPort::parse(one.text).has_value(), one.valid) << one.text;
    }
    // A socket path and a log path containing a space survive format followed by parse unchanged.
    const auto state = ProxyPort::parse(ProxyPort::format(
        {11111, 11110, 42, "/run/user/1000/yarrowspamfilter/4242.sock", "/home/a b/log.txt"}));
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->port, 11111);
    EXPECT_EQ(state->configured, 11110);
    EXPECT_EQ(state->pid, 42);
    EXPECT_EQ(state->socket, "/run/user/1000/yarrowspamfilter/4242.sock");
    EXPECT_EQ(state->assertionLog, "/home/a b/log.txt");
    // Empty paths round-trip as an empty string.
    EXPECT_EQ(ProxyPort::parse(ProxyPort::format({11111, 11110, 42, {}, {}}))->socket, "");
}

TEST(ProxyPortTest, KeepsTheStandInPortForTheConfiguredPortItReplaced) {
    testsupport::TempFolder folder;
    const ProxyPort port(folder.file("state/yarrowspamfilter/proxy-port"));
    // Nothing has been written yet, so read has no state to give.
    EXPECT_EQ(port.read(), std::nullopt);
    // With nothing remembered the order is the configured port, the kNeighbours ports above it,
    // then 0 for any free port: for 11110 that is 11110, 11111, … 11110 + kNeighbours, 0.
    const auto plain = port.candidates(11110);
    ASSERT_EQ(plain.size(), 2u + ProxyPort::kNeighbours);
    EXPECT_EQ(plain.front(), 11110);
    EXPECT_EQ(plain[1], 11111);
    EXPECT_EQ(plain[ProxyPort::kNeighbours], 11110 + ProxyPort::kNeighbours);
    EXPECT_EQ(plain.back(), 0);

    // An empty string from write means success, and the file must be readable and writable by its
    // owner only.
    ASSERT_EQ(port.write({11112, 11110, 42, {}, {}}), "");
    struct stat info {};
    ASSERT_EQ(::stat(port.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Now 11112 is remembered for 11110 and moves to the front, with the configured port right
    // behind it.
    EXPECT_EQ(port.remembered(11110), 11112);
    EXPECT_EQ(port.candidates(11110).front(), 11112);
    EXPECT_EQ(port.candidates(11110)[1], 11110);
    // A configured port the user has changed since: the old stand-in means nothing for it.
    EXPECT_EQ(port.remembered(2110), std::nullopt);
    EXPECT_EQ(port.candidates(2110).front(), 2110);
    // The configured port itself is no stand-in.
    ASSERT_EQ(port.write({11110, 11110, 42, {}, {}}), "");
    EXPECT_EQ(port.remembered(11110), std::nullopt);
    // Near the top of the range, only the ports that exist.
    EXPECT_EQ(port.candidates(65535), (std::vector<std::uint16_t>{65535, 0}));
}

TEST(ProxyPortTest, SaysWhyTheStateCannotBeWritten) {
    testsupport::TempFolder folder;
    // A regular file stands where a folder is needed, so write fails; the message names the
    // sibling file with the .new suffix.
    std::ofstream(folder.file("file")) << "in the way";
    EXPECT_EQ(ProxyPort(folder.file("file/proxy-port")).write({1, 2, 3, {}, {}}),
              "cannot write " + folder.file("file/proxy-port.new") + ": Not a directory");
    // An empty path gives its own message rather than a system error.
    EXPECT_EQ(ProxyPort("").write({1, 2, 3, {}, {}}), "there is no home folder to keep it in");
}

}  // namespace
}  // namespace interceptor
