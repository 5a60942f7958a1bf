/*
 * Checks the protocol's pure rules: which rendezvous folder is chosen from XDG_RUNTIME_DIR and the
 * session folder's privacy, when a folder counts as private, and how socket names and window
 * handles map to each other.
 */
#include "platform/window/DeliveryProtocol.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace windows::window::delivery {
namespace {

TEST(DeliveryProtocolTest, TheFolderRuleTakesXdgRuntimeDirThenThePrivateSessionFolderThenTmp) {
    struct Case {
        std::optional<std::string_view> xdg;
        bool sessionIsPrivate;
        std::string folder;
    } cases[] = {
        {"/run/user/1000", false, "/run/user/1000/yarrowspamfilter"},
        {"/run/user/1000", true, "/run/user/1000/yarrowspamfilter"},
        {"/run/user/1000//", false, "/run/user/1000/yarrowspamfilter"},
        {"/", false, "/yarrowspamfilter"},
        {"/elsewhere", true, "/elsewhere/yarrowspamfilter"},
        // Unset, empty or relative: as if there were none.
        {std::nullopt, true, "/run/user/1000/yarrowspamfilter"},
        {"", true, "/run/user/1000/yarrowspamfilter"},
        {"relative/dir", true, "/run/user/1000/yarrowspamfilter"},
        {std::nullopt, false, "/tmp/yarrowspamfilter-1000"},
        {"", false, "/tmp/yarrowspamfilter-1000"},
        {"relative/dir", false, "/tmp/yarrowspamfilter-1000"},
    };
    for (const Case& c : cases) {
        // This three-field initializer leaves sessionFolders and fallbackParent at their defaults,
        // /run/user and /tmp, so uid 1000 gives /run/user/1000 or /tmp/yarrowspamfilter-1000.
        EXPECT_EQ(runtimeFolder({c.xdg, 1000, c.sessionIsPrivate}), c.folder)
            << c.xdg.value_or("(unset)") << " session private: " << c.sessionIsPrivate;
    }
    // With both parents given, the session path and the fallback path each follow the inputs
    // rather than the fixed constants.
    EXPECT_EQ(runtimeFolder({std::nullopt, 7, true, "/sessions", "/var/tmp"}),
              "/sessions/7/yarrowspamfilter");
    EXPECT_EQ(runtimeFolder({std::nullopt, 7, false, "/sessions", "/var/tmp"}),
              "/var/tmp/yarrowspamfilter-7");
    EXPECT_EQ(sessionFolder(4242), "/run/user/4242");
}

TEST(DeliveryProtocolTest, OnlyARealDirectoryOfTheUserWithoutRightsForOthersIsPrivate) {
    struct Case {
        bool isDirectory;
        std::uint32_t owner;
        std::uint32_t mode;
        bool isPrivate;
    } cases[] = {
        {true, 1000, 040700, true},    {true, 1000, 040500, true}, {true, 1000, 040750, false},
        {true, 1000, 040701, false},   {true, 0, 040700, false},   {false, 1000, 0120700, false},
        {false, 1000, 0100600, false},
    };
    // Only the 077 bits count, so 040500 is private while 040750 and 040701 are not; owner 0 fails
    // the uid check; 0120700 is a link as lstat sees it and fails on isDirectory despite its 0700
    // bits.
    for (const Case& c : cases) {
        EXPECT_EQ(isPrivateFolder(c.isDirectory, c.owner, c.mode, 1000), c.isPrivate) << std::oct << c.mode;
    }
}

TEST(DeliveryProtocolTest, SocketsAreNamedAfterTheWindowHandle) {
    EXPECT_EQ(socketName(1234567), "1234567.sock");
    EXPECT_EQ(socketName(~0ull), "18446744073709551615.sock");
    EXPECT_EQ(socketPath("/run/user/1000/yarrowspamfilter", 7), "/run/user/1000/yarrowspamfilter/7.sock");

    // Nineteen digits is the limit, so 9999999999999999999 is read back, but the twenty-digit name
    // socketName writes for ~0ull is refused, as are a sign, a bare suffix and other suffixes.
    const struct {
        std::string_view name;
        std::optional<std::uint64_t> window;
    } names[] = {
        {"1234567.sock", 1234567},
        {"0.sock", 0},
        {"9999999999999999999.sock", 9999999999999999999ull},
        {"18446744073709551615.sock", std::nullopt},  // more digits than any handle of ours
        {".sock", std::nullopt},
        {"12a.sock", std::nullopt},
        {"-1.sock", std::nullopt},
        {"1234567.lock", std::nullopt},
        {"1234567.sock.old", std::nullopt},
        {"1234567", std::nullopt},
    };
    for (const auto& c : names) {
        EXPECT_EQ(windowOfSocketName(c.name), c.window) << c.name;
    }
}

}  // namespace
}  // namespace windows::window::delivery
