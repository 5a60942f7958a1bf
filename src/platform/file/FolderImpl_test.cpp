/*
 * Tests CreateFolderImpl, CreateDirectoryStructureImpl and CurrentDirectoryImpl in a temporary
 * folder, comparing raised texts where they are fixed. failureText runs an action and returns
 * what() of the expected exception type, or "no failure" when nothing is thrown; any other
 * exception passes through and fails the test. RecordingCreateFolder stands in for CreateFolder,
 * so the tests can check which levels the structure asks for without touching the disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/file/CreateDirectoryStructureImpl.h"
#include "platform/file/CreateFolderImpl.h"
#include "platform/file/CurrentDirectoryImpl.h"
#include "support/TempFolder.h"
#include "support/exceptions/Exceptions.h"

namespace {

namespace fs = std::filesystem;

template <typename Failure, typename Action>
std::string failureText(Action action) {
    try {
        action();
    } catch (const Failure& e) {
        return e.what();
    }
    return "no failure";
}

TEST(CreateFolderImplTest, CreatesPrivateFoldersAndAcceptsExistingOnesOnRequest) {
    testsupport::TempFolder folder;
    windows::file::CreateFolderImpl creator;
    const std::string path = folder.file("training");
    creator.create(path, true);
    EXPECT_TRUE(fs::is_directory(path));
    // Masking with perms::all drops the special bits, so the folder must be exactly owner read,
    // write and execute.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_all);
    creator.create(path, false);

    EXPECT_EQ(failureText<exceptions::CreateFolderException>([&] { creator.create(path, true); }),
              windows::file::CreateFolderImpl::kFailedText + path +
                  ".\n\nSystem error message: File exists. Error code: 17.");
    // A file in the way cannot hold anything, whatever failIfExists says.
    std::ofstream(folder.file("file")) << "x";
    EXPECT_NE(failureText<exceptions::CreateFolderException>([&] {
                  creator.create(folder.file("file"), false);
              }).find("File exists. Error code: 17."),
              std::string::npos);
    // The parent "a" does not exist and is not created, so the call fails with ENOENT.
    EXPECT_NE(failureText<exceptions::CreateFolderException>([&] {
                  creator.create(folder.file("a/b"), false);
              }).find("No such file or directory. Error code: 2."),
              std::string::npos);
}

class RecordingCreateFolder : public windows::file::CreateFolder {
  public:
    // Records each level and checks that the structure never asks to fail on an existing folder,
    // which would break on levels already present.
    void create(const std::string& path, bool failIfExists) override {
        created.push_back(path);
        EXPECT_FALSE(failIfExists);
    }
    std::vector<std::string> created;
};

TEST(CreateDirectoryStructureImplTest, CreatesEveryLevelAndReturnsTheTextsJoined) {
    struct Case {
        std::string base;
        std::string relative;
        std::vector<std::string> created;
    };
    // Each level is asked for once, with a trailing slash. A slash in either part is not doubled,
    // and empty segments such as those in "a//b/" are skipped. An empty base gives relative paths,
    // and an empty relative path creates nothing. The return value is base and relative joined as
    // given, e.g. "/data/" + "a//b/" stays "/data/a//b/".
    const Case cases[] = {
        {"/data", "/brindlehq/Yarrow 3.00", {"/data/brindlehq/", "/data/brindlehq/Yarrow 3.00/"}},
        {"/data/", "a//b/", {"/data/a/", "/data/a/b/"}},
        {"", "rel/x", {"rel/", "rel/x/"}},
        {"/data", "", {}},
    };
    for (const Case& c : cases) {
        RecordingCreateFolder folders;
        windows::file::CreateDirectoryStructureImpl structure(folders);
        EXPECT_EQ(structure.create(c.base, c.relative), c.base + c.relative);
        EXPECT_EQ(folders.created, c.created) << c.base << " + " << c.relative;
    }
}

TEST(CreateDirectoryStructureImplTest, BuildsRealFoldersOverExistingOnes) {
    testsupport::TempFolder folder;
    windows::file::CreateFolderImpl creator;
    windows::file::CreateDirectoryStructureImpl structure(creator);
    const std::string base = folder.path().string();
    EXPECT_EQ(structure.create(base, "/user/system"), base + "/user/system");
    // The second call meets "user" already there and goes on, since levels are created with
    // failIfExists false.
    EXPECT_EQ(structure.create(base, "/user/training"), base + "/user/training");
    EXPECT_TRUE(fs::is_directory(base + "/user/system"));
    EXPECT_TRUE(fs::is_directory(base + "/user/training"));

    std::ofstream(folder.file("blocked")) << "x";
    EXPECT_THROW(structure.create(base, "/blocked/inner"), exceptions::CreateFolderException);
}

TEST(CurrentDirectoryImplTest, SetsAndGetsWithATrailingSlash) {
    testsupport::TempFolder folder;
    const fs::path previous = fs::current_path();
    windows::file::CurrentDirectoryImpl directory;
    directory.setDirectory(folder.path().string());
    // The temporary path may run through a symbolic link, so it is compared in canonical form.
    EXPECT_EQ(directory.getDirectory(), fs::canonical(folder.path()).string() + "/");
    directory.setDirectory("/");
    EXPECT_EQ(directory.getDirectory(), "/");

    const std::string missing = folder.file("missing");
    EXPECT_EQ(failureText<exceptions::SetCurrentDirectoryException>([&] { directory.setDirectory(missing); }),
              windows::file::CurrentDirectoryImpl::kSetFailedText + missing +
                  windows::file::CurrentDirectoryImpl::kSetFailedTailText +
                  "System error message: No such file or directory. Error code: 2.");

    // A current directory that was deleted has no path any more.
    fs::create_directory(folder.file("doomed"));
    directory.setDirectory(folder.file("doomed"));
    fs::remove(folder.file("doomed"));
    EXPECT_EQ(failureText<exceptions::GetCurrentDirectoryException>([&] { directory.getDirectory(); }),
              std::string(windows::file::CurrentDirectoryImpl::kGetFailedText) +
                  "System error message: No such file or directory. Error code: 2.");
    // Restores the process's working directory, which setDirectory changed and which now names a
    // removed folder.
    fs::current_path(previous);
}

}  // namespace
