// Start-up's own helpers: the command line, the template copies and the repair of a corrupt user
// configuration. The whole start-up runs in tests/e2e/app_e2e.sh against the real binary.

#include "app/GuiApp.h"

#include <gtest/gtest.h>

#include "support/MemoryFileSystem.h"
#include "support/RecordingReporter.h"

namespace {

// Only the exact pair of program name and lowercase "-minimized" counts. A third argument, another
// case, a double dash and even an empty list without the program name all give false.
TEST(GuiAppTest, OnlyASingleMinimizedArgumentStartsMinimized) {
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{"yarrowspamfilter", "-minimized"}, true},           {{"yarrowspamfilter"}, false},
        {{"yarrowspamfilter", "-minimized", "extra"}, false}, {{"yarrowspamfilter", "-Minimized"}, false},
        {{"yarrowspamfilter", "--minimized"}, false},         {{}, false},
    };
    for (const auto& [arguments, minimized] : cases) {
        // The argument count is streamed so that a failure shows which case broke.
        EXPECT_EQ(GuiApp::isMinimizedStart(arguments), minimized) << arguments.size();
    }
}

// One in-memory file system serves as loader, saver and existence check, so the next call sees the
// copy.
TEST(GuiAppTest, CopyIfMissingLeavesAnExistingFileAlone) {
    testsupport::MemoryFileSystem files;
    files.put("system/defaultuserconfig.cfg", "template");
    GuiApp::copyIfMissing(files, files, files, "system/defaultuserconfig.cfg", "/user/config.cfg");
    EXPECT_EQ(files.text("/user/config.cfg"), "template");
    files.put("/user/config.cfg", "the user's");
    // The destination now exists with other text, so the second copy must leave it as it is.
    GuiApp::copyIfMissing(files, files, files, "system/defaultuserconfig.cfg", "/user/config.cfg");
    EXPECT_EQ(files.text("/user/config.cfg"), "the user's");
}

TEST(GuiAppTest, ACorruptUserConfigurationIsRestoredFromTheTemplateAndTheUserIsToldOnce) {
    testsupport::MemoryFileSystem files;
    const std::string kTemplate =
        "<?xml version=\"1.0\"?>\n<UserConfig>\n  <FilterEnabled>1</FilterEnabled>\n</UserConfig>\n";
    files.put("system/defaultuserconfig.cfg", kTemplate);
    testsupport::RecordingReporter reporter;

    // The stored text is cut off mid-tag, so it cannot be read. The template replaces it, and the
    // template's FilterEnabled of 1 reads as true.
    files.put("/user/config.cfg", "<UserConfig><FilterEnabled>0</Filter");
    auto restored =
        GuiApp::openUserConfiguration("/user/config.cfg", "system/defaultuserconfig.cfg", files, files,
                                      static_cast<util::interaction::MessageReporter&>(reporter));
    EXPECT_TRUE(restored->getBool("FilterEnabled"));
    EXPECT_EQ(files.text("/user/config.cfg"), kTemplate);
    EXPECT_EQ(reporter.messages, std::vector<std::string>{GuiApp::kConfigRestored});

    // A well-formed file is opened as it is: FilterEnabled 0 reads as false, and the reporter
    // still holds only the single message from before.
    files.put("/user/config.cfg", "<UserConfig><FilterEnabled>0</FilterEnabled></UserConfig>");
    auto sound =
        GuiApp::openUserConfiguration("/user/config.cfg", "system/defaultuserconfig.cfg", files, files,
                                      static_cast<util::interaction::MessageReporter&>(reporter));
    EXPECT_FALSE(sound->getBool("FilterEnabled"));
    EXPECT_EQ(reporter.messages.size(), 1u);
}

}  // namespace
