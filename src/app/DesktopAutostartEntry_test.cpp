/*
 * Checks the desktop autostart entry against in-memory files and a folder creator that only
 * records the folders asked for. It covers the exact file content, skipping an unchanged rewrite,
 * rewriting after the program moved, the quoting of awkward program paths, and removal.
 */
#include "app/DesktopAutostartEntry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "support/MemoryFileSystem.h"

namespace {

class RecordingFolders : public windows::file::CreateDirectoryStructure {
  public:
    // It records base plus relative, so the call `"/"` plus `"home/u/.config/autostart"` shows up
    // as the absolute folder.
    std::string create(const std::string& base, const std::string& relative) override {
        created.insert(base + relative);
        return base + relative;
    }
    std::set<std::string> created;
};

class DesktopAutostartEntryTest : public ::testing::Test {
  protected:
    DesktopAutostartEntry entry(const std::string& executable) {
        return DesktopAutostartEntry("/home/u/.config", "yarrowspamfilter", executable, "-minimized", files,
                                     files, files, files, folders);
    }
    testsupport::MemoryFileSystem files;
    RecordingFolders folders;
    const std::string path = "/home/u/.config/autostart/yarrowspamfilter.desktop";
};

TEST_F(DesktopAutostartEntryTest, CreateWritesTheEntryOnceAndRewritesItWhenTheProgramMoved) {
    entry("/opt/yarrow/yarrowspamfilter").create();
    EXPECT_EQ(files.text(path),
              "[Desktop Entry]\nType=Application\nName=yarrowspamfilter\n"
              "Exec=\"/opt/yarrow/yarrowspamfilter\" -minimized\nX-GNOME-Autostart-enabled=true\n");
    EXPECT_EQ(folders.created, std::set<std::string>{"/home/u/.config/autostart"});
    // The save count is taken before the identical create, to show that no second write happens.
    const int saves = files.saves;
    entry("/opt/yarrow/yarrowspamfilter").create();
    EXPECT_EQ(files.saves, saves) << "the same entry is not written again";
    entry("/usr/local/bin/yarrowspamfilter").create();
    EXPECT_NE(files.text(path).find("Exec=\"/usr/local/bin/yarrowspamfilter\" -minimized\n"),
              std::string::npos);
}

TEST_F(DesktopAutostartEntryTest, ThePathIsQuotedForTheExecLine) {
    // Each row pairs a program path with the Exec line expected for it. The last row embeds a line
    // end that must not become a `Name=` key.
    const std::pair<const char*, const char*> cases[] = {
        {"/a b/p", "Exec=\"/a b/p\" -minimized\n"},
        {"/a\"b/p", "Exec=\"/a\\\\\"b/p\" -minimized\n"},
        {"/a$b`c/p", "Exec=\"/a\\\\$b\\\\`c/p\" -minimized\n"},
        {"/a\\b/p", "Exec=\"/a\\\\\\\\b/p\" -minimized\n"},
        {"/100%/p", "Exec=\"/100%%/p\" -minimized\n"},
        {"/a\nName=x/p", "Exec=\"/a\\nName=x/p\" -minimized\n"},
    };
    for (const auto& [executable, exec] : cases) {
        const std::string content = entry(executable).content();
        EXPECT_NE(content.find(exec), std::string::npos) << content;
        // Five line ends means exactly the five lines of the entry, so no path character started
        // an extra key.
        EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 5) << content;
    }
}

TEST_F(DesktopAutostartEntryTest, RemoveDeletesTheEntryAndIgnoresAMissingOne) {
    // Removing before anything exists must create nothing and must not fail.
    entry("/p").remove();
    EXPECT_TRUE(files.files.empty());
    entry("/p").create();
    entry("/p").remove();
    EXPECT_FALSE(files.exists(path));
}

}  // namespace
