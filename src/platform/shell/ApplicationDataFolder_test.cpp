/*
 * Checks resolve against the XDG rules with fixed inputs, and against the real user database when
 * HOME is unset or relative.
 */
#include "platform/shell/ApplicationDataFolder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace windows::shell {
namespace {

// Each row holds XDG_DATA_HOME, HOME and the expected folder. The rows cover trailing slashes, an
// empty or relative XDG_DATA_HOME, and root as the home folder.
TEST(ApplicationDataFolderTest, FollowsTheXdgRules) {
    const struct {
        std::optional<std::string> xdgDataHome;
        std::optional<std::string> home;
        std::string folder;
    } cases[] = {
        {"/data/ann", "/home/ann", "/data/ann"},
        {"/data/ann/", "/home/ann", "/data/ann"},
        {std::nullopt, "/home/ann", "/home/ann/.local/share"},
        {"", "/home/ann/", "/home/ann/.local/share"},
        {"relative/data", "/home/ann", "/home/ann/.local/share"},
        {std::nullopt, "/", "/.local/share"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ApplicationDataFolder::resolve(c.xdgDataHome, c.home), c.folder)
            << c.xdgDataHome.value_or("(unset)") << " " << c.home.value_or("(unset)");
    }
}

TEST(ApplicationDataFolderTest, WithoutHomeTheUserDatabaseAnswers) {
    const std::string folder = ApplicationDataFolder::resolve(std::nullopt, std::nullopt);
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/');
    // The last 13 characters must be '/.local/share'. Only the suffix and the leading '/' are
    // checked, because the home folder depends on the machine.
    EXPECT_EQ(folder.substr(folder.size() - 13), "/.local/share");
    // A relative HOME is ignored like an unset one, so it must give the same answer from the user
    // database.
    EXPECT_EQ(ApplicationDataFolder::resolve(std::nullopt, "relative"), folder);
}

}  // namespace
}  // namespace windows::shell
