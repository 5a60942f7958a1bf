/*
 * Checks the path names of UserFolders. One version's per-user folders and files are built under
 * an application-data folder given with a trailing '/', which must be dropped. The fixed files are
 * placed beside a program folder given with a trailing '/', without one, or empty.
 */
#include "spamfilter/UserFolders.h"

#include <gtest/gtest.h>

namespace brindle::yarrowspam {
namespace {

TEST(UserFoldersTest, PerUserPathsOfOneVersion) {
    const UserFolders folders("/home/ann/.local/share/", "3.00");
    // The expected base is spelled out by hand, so the test does not rebuild it with the code it
    // checks.
    const std::string user = "/home/ann/.local/share/brindlehq/Yarrow Spam Filter 3.00";
    EXPECT_EQ(folders.applicationDataFolder(), "/home/ann/.local/share");
    EXPECT_EQ(folders.perUserSuffix(), "/brindlehq/Yarrow Spam Filter 3.00");
    EXPECT_EQ(folders.vendorFolder(), "/home/ann/.local/share/brindlehq");
    EXPECT_EQ(folders.perUserFolder(), user);
    EXPECT_EQ(folders.trainingFolder(), user + "/training");
    EXPECT_EQ(folders.systemFolder(), user + "/system");
    EXPECT_EQ(folders.logFolder(), user + "/log");
    EXPECT_EQ(folders.userConfiguration(), user + "/system/defaultuserconfig.cfg");
    EXPECT_EQ(folders.emailProgramList(), user + "/system/emailprograms.dat");
    EXPECT_EQ(folders.trainingData(), user + "/system/training.dat");
    EXPECT_EQ(folders.guiAssertions(), user + "/log/guiassertions.txt");
    EXPECT_EQ(folders.dllAssertions(), user + "/log/dllassertions.txt");
}

TEST(UserFoldersTest, FixedFilesBesideTheProgram) {
    EXPECT_EQ(UserFolders::besideProgram("/opt/yarrow/", UserFolders::kApplicationConfiguration),
              "/opt/yarrow/system/config.cfg");
    EXPECT_EQ(UserFolders::besideProgram("/opt/yarrow", UserFolders::kDefaultUserConfiguration),
              "/opt/yarrow/system/defaultuserconfig.cfg");
    // With an empty program folder, the fixed file's relative path comes back unchanged.
    EXPECT_EQ(UserFolders::besideProgram("", UserFolders::kDefaultEmailPrograms), "system/emailprograms.dat");
}

}  // namespace
}  // namespace brindle::yarrowspam
