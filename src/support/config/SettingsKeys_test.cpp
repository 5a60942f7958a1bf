/*
 * Checks the shipped settings templates against the key lists: the user template must hold exactly
 * the user keys with defaults the readers accept, and the application source, when present, must
 * give each application key a non-empty value.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/MemoryFileSystem.h"
#include "support/config/SettingsKeys.h"
#include "support/config/XMLConfigImpl.h"

namespace {

namespace keys = util::config::keys;
using util::config::XMLConfigImpl;

// YARROW_SOURCE_DIR overrides the source folder; otherwise it is found three levels above this
// file's own path.
std::filesystem::path sourceDir() {
    const char* env = std::getenv("YARROW_SOURCE_DIR");
    // This file is src/support/config/ below the source folder.
    return env != nullptr ? std::filesystem::path(env)
                          : std::filesystem::path(__FILE__).parent_path() / "../../..";
}

// Read in binary so the text compared with getText() keeps its exact bytes; a file that cannot be
// opened yields an empty string.
std::string read(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

TEST(SettingsKeysTest, TheUserTemplateHoldsEveryUserKeyWithAUsableDefault) {
    const std::string text = read(sourceDir() / "resources/system/defaultuserconfig.cfg");
    ASSERT_FALSE(text.empty());
    testsupport::MemoryFileSystem files;
    const XMLConfigImpl config(text, XMLConfigImpl::kSourceIsText, files, files);
    // Since isDefined needs exactly one match per key and size counts every setting, equal counts
    // mean the template holds no other settings.
    EXPECT_EQ(config.size(), keys::user::kAll.size());
    for (const std::string_view key : keys::user::kAll) {
        EXPECT_TRUE(config.isDefined(key)) << key;
    }
    for (const auto key : {keys::user::kStartAutomatically, keys::user::kShowWelcomeDialog,
                           keys::user::kFilterEnabled, keys::user::kDeleteTAClose, keys::user::kSortAscending,
                           keys::user::kHotKeyOpenTAEnabled, keys::user::kAskToImport}) {
        EXPECT_NO_THROW(config.getBool(key)) << key;
    }
    // The ranges the readers of these settings expect: sensitivity 1..7, choice and column indexes
    // 0..7.
    EXPECT_GE(config.getInt(keys::user::kSpamSensitivity), 1);
    EXPECT_LE(config.getInt(keys::user::kSpamSensitivity), 7);
    EXPECT_LE(config.getUnsigned(keys::user::kKeepXEmails), 7u);
    EXPECT_LE(config.getUnsigned(keys::user::kSortOnColumn), 7u);
    EXPECT_EQ(config.getInt(keys::user::kNumberOfAutomaticallyClassifiedSpam), 0);
    EXPECT_EQ(config.getInt(keys::user::kTrainedOnGood), 0);
    EXPECT_EQ(config.getInt(keys::user::kTrainedOnSpam), 0);
    for (const auto key : {keys::user::kSpamDialogXPos, keys::user::kSpamDialogYPos,
                           keys::user::kTADialogXPos, keys::user::kTADialogYPos}) {
        EXPECT_EQ(config.getInt(key), -10000) << key;  // never placed: the window system decides
    }
    for (const auto key : {keys::user::kSpamDialogXSize, keys::user::kSpamDialogYSize,
                           keys::user::kTADialogXSize, keys::user::kTADialogYSize}) {
        EXPECT_GT(config.getInt(key), 0) << key;
    }
    // Only the four modifier bits, values 1 to 8, may be set.
    EXPECT_EQ(config.getUnsigned(keys::user::kHotKeyOpenTAMods) & ~15u, 0u);
    // Written as the configuration writes it, so the first save does not rewrite the whole file.
    EXPECT_EQ(config.getText(), text);
}

// Skipped when the source file does not exist.
TEST(SettingsKeysTest, TheApplicationConfigurationSourceHoldsEveryApplicationKey) {
    const std::filesystem::path path = sourceDir() / "resources/system/config.xml";
    if (!std::filesystem::exists(path)) {
        GTEST_SKIP() << "no " << path;
    }
    testsupport::MemoryFileSystem files;
    const XMLConfigImpl config(read(path), XMLConfigImpl::kSourceIsText, files, files);
    for (const std::string_view key : keys::application::kAll) {
        // getString raises for a missing key, so this checks presence as well as a non-empty
        // value.
        EXPECT_FALSE(config.getString(key).empty()) << key;
    }
}

}  // namespace
