/*
 * Tests Settings: reading a key=value text with applyFile, changing one key with apply,
 * recognising loopback hosts by name, and deciding which hosts may get plain text. The cases show
 * that a bad line or value is reported or refused while the value set before it stays in force.
 * They also show how host lists are normalised before matching.
 */
#include "interceptor/Settings.h"

#include <gtest/gtest.h>

namespace interceptor {
namespace {

TEST(SettingsTest, ReadsTheFileAndListsBadLines) {
    Settings settings;
    // applyFile returns one text per refused line, numbered from 1 with comment lines counted. A
    // trailing "# ..." comment, spaces around "=" and spaces after a value are all accepted.
    const auto problems = settings.applyFile(
        "# the proxy\n"
        "port = 2110\n"
        "verdict-timeout-ms=2500   # shorter\n"
        "implicit-tls-ports = 995, 2995\n"
        "ca-file = /etc/ssl/mine.pem\n"
        "hook-ports = 1110\n"
        "port = 99999\n"
        "colour = blue\n"
        "no equals sign\n");
    // The port stays 2110 because the later "port = 99999" does not fit a 16-bit port, so it is
    // reported as a problem and not applied.
    EXPECT_EQ(settings.port, 2110);
    EXPECT_EQ(settings.verdictTimeoutMs, 2500);
    EXPECT_EQ(settings.implicitTlsPorts, (std::vector<std::uint16_t>{995, 2995}));
    EXPECT_TRUE(settings.isImplicitTlsPort(2995));
    EXPECT_FALSE(settings.isImplicitTlsPort(110));
    EXPECT_EQ(settings.caFile, "/etc/ssl/mine.pem");
    // isPop3Port holds for 110 without it being set, for every implicit-TLS port and for every
    // hook port, but not for an unrelated port such as 443.
    for (const std::uint16_t pop3 : {110, 995, 2995, 1110}) {
        EXPECT_TRUE(settings.isPop3Port(pop3)) << pop3;
    }
    EXPECT_FALSE(settings.isPop3Port(443));
    EXPECT_EQ(problems, (std::vector<std::string>{"line 7 is not a valid setting: port = 99999",
                                                  "line 8 is not a valid setting: colour = blue",
                                                  "line 9 is not a valid setting: no equals sign"}));
}

TEST(SettingsTest, RejectsBadValuesAndKeepsTheOldOnes) {
    Settings settings;
    // "11110x" is refused as a whole rather than read by its numeric prefix, and a negative
    // timeout is refused too.
    EXPECT_FALSE(settings.apply("port", "0"));
    EXPECT_FALSE(settings.apply("port", "11110x"));
    EXPECT_FALSE(settings.apply("verdict-timeout-ms", "-5"));
    EXPECT_FALSE(settings.apply("implicit-tls-ports", "995,abc"));
    // None of the failed calls changed anything: the port is still the default and the
    // implicit-TLS list is still just 995.
    EXPECT_EQ(settings.port, Settings::kDefaultPort);
    EXPECT_EQ(settings.implicitTlsPorts, (std::vector<std::uint16_t>{995}));
}

TEST(SettingsTest, LoopbackHostsAreKnownByTheirNames) {
    const struct {
        const char* host;
        bool loopback;
    } cases[] = {
        {"localhost", true},
        {"LocalHost.", true},
        {"mail.localhost", true},
        {"127.0.0.1", true},
        {"127.1.2.3", true},
        {"::1", true},
        {"[::1]", true},
        {"::ffff:127.0.0.1", true},
        {"128.0.0.1", false},
        {"::ffff:10.0.0.1", false},
        {"localhost.example.com", false},
        {"notlocalhost", false},
        {"pop.example.com", false},
        {"10.0.0.1", false},
        {"", false},
    };
    for (const auto& one : cases) {
        EXPECT_EQ(Settings::isLoopbackHost(one.host), one.loopback) << one.host;
    }
}

TEST(SettingsTest, PlainTextGoesOnlyToLoopbackAndToTheHostsTheUserAllows) {
    Settings settings;
    // With the defaults, loopback hosts may get plain text and any other host may not.
    EXPECT_TRUE(settings.allowsPlainText("127.0.0.1"));
    EXPECT_TRUE(settings.allowsPlainText("localhost"));
    EXPECT_FALSE(settings.allowsPlainText("pop.example.com"));

    // Host lists split on commas and spaces, are lower-cased, and lose the brackets around IPv6
    // literals. "plain-text-loopback = no" then withdraws the loopback allowance, even for
    // 127.0.0.1.
    EXPECT_TRUE(settings
                    .applyFile("plain-text-hosts = Mail.LAN, 192.0.2.7 [2001:db8::1]\n"
                               "plain-text-loopback = no\n")
                    .empty());
    EXPECT_EQ(settings.plainTextHosts, (std::vector<std::string>{"mail.lan", "192.0.2.7", "2001:db8::1"}));
    EXPECT_TRUE(settings.allowsPlainText("mail.lan"));
    // Matching compares the whole normalised name, so case and a trailing dot do not matter, but a
    // subdomain of an allowed host is not allowed.
    EXPECT_TRUE(settings.allowsPlainText("MAIL.lan."));
    EXPECT_TRUE(settings.allowsPlainText("2001:DB8::1"));
    EXPECT_FALSE(settings.allowsPlainText("mail.lan.example.com"));
    EXPECT_FALSE(settings.allowsPlainText("127.0.0.1"));

    // A list with one bad entry is refused as a whole and the three earlier hosts stay. An empty
    // value is valid and clears the list.
    EXPECT_FALSE(settings.apply("plain-text-hosts", "mail.lan, bad/host"));
    EXPECT_FALSE(settings.apply("plain-text-loopback", "maybe"));
    EXPECT_EQ(settings.plainTextHosts.size(), 3u);
    EXPECT_FALSE(settings.plainTextLoopback);
    EXPECT_TRUE(settings.apply("plain-text-hosts", ""));
    EXPECT_TRUE(settings.plainTextHosts.empty());
}

}  // namespace
}  // namespace interceptor
