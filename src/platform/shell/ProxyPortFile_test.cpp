/*
 * Checks how portOf reads the state file and which folder path chooses.
 */
#include "platform/shell/ProxyPortFile.h"

#include <gtest/gtest.h>

#include <string>

namespace windows::shell {
namespace {

TEST(ProxyPortFileTest, ThePortCountsOnlyForTheProcessTheProxyRunsIn) {
    // A full file as the proxy writes it: a comment line, the port, an unrelated configured-port
    // key and the pid.
    const std::string written =
        "# Yarrow Spam Filter's mail proxy, rewritten at each start\n"
        "port = 11111\nconfigured-port = 11110\npid = 4242\n";
    // Each row holds the file text, the process id asked about and the expected port. The rows
    // cover another process's file, CRLF with pid first, a missing pid, port 0, a port past 65535,
    // trailing garbage, a commented-out port and an empty file.
    const struct {
        std::string text;
        long processId;
        std::optional<std::uint16_t> port;
    } cases[] = {
        {written, 4242, 11111},
        {written, 4243, std::nullopt},  // an earlier run's file
        {"pid=4242\r\nport=995\r\nlater-key = x\r\n", 4242, 995},
        {"port = 11111\n", 4242, std::nullopt},
        {"port = 0\npid = 4242\n", 4242, std::nullopt},
        {"port = 70000\npid = 4242\n", 4242, std::nullopt},
        {"port = 11111x\npid = 4242\n", 4242, std::nullopt},
        {"# port = 11111\npid = 4242\n", 4242, std::nullopt},
        {"", 4242, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProxyPortFile::portOf(c.text, c.processId), c.port) << c.text;
    }
}

TEST(ProxyPortFileTest, TheFileFollowsTheStateFolderRules) {
    EXPECT_EQ(ProxyPortFile::path("/state", "/home/alice"), "/state/yarrowspamfilter/proxy-port");
    // A relative XDG_STATE_HOME is ignored, and the default under HOME is used instead.
    EXPECT_EQ(ProxyPortFile::path("relative", "/home/alice"),
              "/home/alice/.local/state/yarrowspamfilter/proxy-port");
    EXPECT_EQ(ProxyPortFile::path(std::nullopt, "/home/alice"),
              "/home/alice/.local/state/yarrowspamfilter/proxy-port");
    // With neither variable the path is empty, which inUse reads as no file.
    EXPECT_EQ(ProxyPortFile::path(std::nullopt, std::nullopt), "");
}

}  // namespace
}  // namespace windows::shell
