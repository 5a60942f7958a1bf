#include "interceptor/Settings.h"

#include <gtest/gtest.h>

namespace interceptor {
namespace {

TEST(SettingsTest, ReadsTheFileAndListsBadLines) {
    Settings settings;
    const auto problems = settings.applyFile(
        "# the proxy\n"
        "port = 2110\n"
        "verdict-timeout-ms=2500   # shorter\n"
        "implicit-tls-ports = 995, 2995\n"
        "ca-file = /etc/ssl/mine.pem\n"
        "\n"
        "port = 99999\n"
        "colour = blue\n"
        "no equals sign\n");
    EXPECT_EQ(settings.port, 2110);
    EXPECT_EQ(settings.verdictTimeoutMs, 2500);
    EXPECT_EQ(settings.implicitTlsPorts, (std::vector<std::uint16_t>{995, 2995}));
    EXPECT_TRUE(settings.isImplicitTlsPort(2995));
    EXPECT_FALSE(settings.isImplicitTlsPort(110));
    EXPECT_EQ(settings.caFile, "/etc/ssl/mine.pem");
    EXPECT_EQ(problems, (std::vector<std::string>{"line 7 is not a valid setting: port = 99999",
                                                  "line 8 is not a valid setting: colour = blue",
                                                  "line 9 is not a valid setting: no equals sign"}));
}

TEST(SettingsTest, RejectsBadValuesAndKeepsTheOldOnes) {
    Settings settings;
    EXPECT_FALSE(settings.apply("port", "0"));
    EXPECT_FALSE(settings.apply("port", "11110x"));
    EXPECT_FALSE(settings.apply("verdict-timeout-ms", "-5"));
    EXPECT_FALSE(settings.apply("implicit-tls-ports", "995,abc"));
    EXPECT_EQ(settings.port, Settings::kDefaultPort);
    EXPECT_EQ(settings.implicitTlsPorts, (std::vector<std::uint16_t>{995}));
}

}  // namespace
}  // namespace interceptor
