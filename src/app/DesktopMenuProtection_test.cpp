/*
 * Runs DesktopMenuProtection on real files in a temporary folder. `home` is the user's folder, and
 * `local` is searched before `usr`. The yarrow-run path holds a blank, so every rewritten Exec
 * line must show it quoted.
 */
#include "app/DesktopMenuProtection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

class DesktopMenuProtectionTest : public ::testing::Test {
  protected:
    // Parent folders are created first, so any relative path can be written.
    void put(const std::string& relative, const std::string& text) {
        fs::create_directories(fs::path(folder.file(relative)).parent_path());
        std::ofstream(folder.file(relative), std::ios::binary) << text;
    }
    std::string text(const std::string& relative) {
        std::ifstream file(folder.file(relative), std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    DesktopMenuProtection protection() {
        return DesktopMenuProtection(folder.file("home/applications"),
                                     {folder.file("local/applications"), folder.file("usr/applications")},
                                     "/opt/yarrow spam/yarrow-run");
    }
    testsupport::TempFolder folder;
};

// Sets up a mix of entries: one wanted program with an action group, one unwanted program, a
// hidden entry, one shadowed by an earlier folder, and one the user already overrides.
TEST_F(DesktopMenuProtectionTest, RewritesOnlyTheMailProgramsEntriesAndRemovesOnlyItsOwn) {
    const std::string thunderbird =
        "[Desktop Entry]\nName=Thunderbird\nExec=thunderbird %u\nDBusActivatable=true\n\n"
        "[Desktop Action Compose]\nExec=/usr/bin/thunderbird -compose\n";
    put("usr/applications/thunderbird.desktop", thunderbird);
    put("usr/applications/firefox.desktop", "[Desktop Entry]\nName=Firefox\nExec=firefox %u\n");
    put("usr/applications/claws-mail.desktop", "[Desktop Entry]\nName=Claws\nExec=claws-mail\n");
    put("usr/applications/hidden.desktop", "[Desktop Entry]\nName=Old\nExec=mpop\nHidden=true\n");
    // An earlier folder shadows a later one; the user's own entry is left alone.
    put("local/applications/claws-mail.desktop",
        "[Desktop Entry]\nName=Local Claws\nExec=env A=1 claws-mail\n");
    put("usr/applications/geary.desktop", "[Desktop Entry]\nName=Geary\nExec=geary\n");
    const std::string usersGeary = "[Desktop Entry]\nName=My Geary\nExec=geary --debug\n";
    put("home/applications/geary.desktop", usersGeary);

    auto menu = protection();
    EXPECT_FALSE(menu.isOn());
    // Four names give 2 copies. Thunderbird is taken from `usr` and Claws-Mail from `local`,
    // matched despite its capitals. Geary has the user's own entry, and mpop has only a hidden
    // entry.
    EXPECT_EQ(menu.turnOn({"thunderbird", "Claws-Mail", "geary", "mpop"}), 2U);
    EXPECT_TRUE(menu.isOn());
    EXPECT_EQ(
        text("home/applications/thunderbird.desktop"),
        "[Desktop Entry]\nX-Yarrow-Spam-Filter=yarrow-run\nName=Thunderbird\n"
        "Exec=\"/opt/yarrow spam/yarrow-run\" thunderbird %u\nDBusActivatable=false\n\n"
        "[Desktop Action Compose]\nExec=\"/opt/yarrow spam/yarrow-run\" /usr/bin/thunderbird -compose\n");
    // The copy comes from the `local` entry that shadows the one in `usr`.
    EXPECT_EQ(text("home/applications/claws-mail.desktop"),
              "[Desktop Entry]\nX-Yarrow-Spam-Filter=yarrow-run\nName=Local Claws\n"
              "Exec=\"/opt/yarrow spam/yarrow-run\" env A=1 claws-mail\n");
    EXPECT_EQ(text("home/applications/geary.desktop"), usersGeary);
    EXPECT_FALSE(fs::exists(folder.file("home/applications/firefox.desktop")));
    EXPECT_FALSE(fs::exists(folder.file("home/applications/hidden.desktop")));
    // The system entry must still hold its original bytes.
    EXPECT_EQ(text("usr/applications/thunderbird.desktop"), thunderbird);

    // Again: the overrides are rewritten, not stacked.
    EXPECT_EQ(menu.turnOn({"thunderbird", "claws-mail"}), 2U);
    // A stacked prefix would show the quoted yarrow-run path followed directly by another quoted
    // path.
    EXPECT_EQ(text("home/applications/thunderbird.desktop").find("yarrow-run\" \"/opt"), std::string::npos);

    menu.turnOff();
    EXPECT_FALSE(menu.isOn());
    EXPECT_FALSE(fs::exists(folder.file("home/applications/thunderbird.desktop")));
    EXPECT_FALSE(fs::exists(folder.file("home/applications/claws-mail.desktop")));
    // turnOff must leave the user's unmarked entry and the system entry untouched.
    EXPECT_EQ(text("home/applications/geary.desktop"), usersGeary);
    EXPECT_EQ(text("usr/applications/thunderbird.desktop"), thunderbird);
}

// With none of the folders present, turnOn writes nothing, and turnOff has nothing to remove and
// must not throw.
TEST_F(DesktopMenuProtectionTest, MissingFoldersMeanNothingToDo) {
    auto menu = protection();
    EXPECT_EQ(menu.turnOn({"thunderbird"}), 0U);
    EXPECT_FALSE(menu.isOn());
    menu.turnOff();
}

}  // namespace
