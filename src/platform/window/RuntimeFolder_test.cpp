/*
 * Tests how the folder rule picks a path, and how prepare and find treat missing, readable, linked
 * and foreign folders, using temporary folders and the real uid. fromEnvironment is driven by
 * changing XDG_RUNTIME_DIR and passing a temporary folder in place of the system's session
 * folders.
 */
#include "platform/window/RuntimeFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/file/CreateFolderImpl.h"
#include "support/TempFolder.h"
#include "support/exceptions/Exceptions.h"
#include "support/exceptions/SystemErrorText.h"

namespace windows::window {
namespace {

// Masking with 0777 keeps only the permission bits, so results compare directly with 0700.
mode_t modeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0);
    return status.st_mode & 0777;
}

// Extra trailing slashes collapse, "/" gives no double slash, and an unset, empty or relative
// value falls back to the uid-named folder in /tmp.
TEST(RuntimeFolderTest, TheSessionsRuntimeFolderOrAPrivateOneInTmp) {
    struct Case {
        std::optional<std::string> xdg;
        std::string path;
    } cases[] = {
        {"/run/user/1000", "/run/user/1000/yarrowspamfilter"},
        {"/run/user/1000//", "/run/user/1000/yarrowspamfilter"},
        {"/", "/yarrowspamfilter"},
        {std::nullopt, "/tmp/yarrowspamfilter-1000"},
        {"", "/tmp/yarrowspamfilter-1000"},
        {"relative/dir", "/tmp/yarrowspamfilter-1000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RuntimeFolder(c.xdg, 1000).path(), c.path) << c.xdg.value_or("(unset)");
    }
}

// The variable is saved here and restored at the end, so the test leaves the process environment
// as it found it.
TEST(RuntimeFolderTest, WithoutXdgRuntimeDirTheUsersSessionFolderIsUsedWhenItIsPrivate) {
    testsupport::TempFolder sessions;
    const std::string own = sessions.file(std::to_string(getuid()));
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    unsetenv("XDG_RUNTIME_DIR");

    const std::string tmpFallback = "/tmp/yarrowspamfilter-" + std::to_string(getuid());
    // No folder named by the uid exists yet under `sessions`, so the /tmp fallback is used.
    EXPECT_EQ(RuntimeFolder::fromEnvironment(sessions.path().string()).path(), tmpFallback);  // none
    ASSERT_EQ(mkdir(own.c_str(), 0755), 0);
    // Mode 0755 leaves the folder readable by others, so it is still not private and is not used.
    EXPECT_EQ(RuntimeFolder::fromEnvironment(sessions.path().string()).path(), tmpFallback);  // not private
    ASSERT_EQ(chmod(own.c_str(), 0700), 0);
    // At 0700 the session folder counts as private, so the application's folder inside it is
    // chosen.
    EXPECT_EQ(RuntimeFolder::fromEnvironment(sessions.path().string()).path(), own + "/yarrowspamfilter");

    // A set XDG_RUNTIME_DIR takes precedence even while a private session folder exists.
    setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
    EXPECT_EQ(RuntimeFolder::fromEnvironment(sessions.path().string()).path(),
              "/run/user/4242/yarrowspamfilter");
    if (previous) {
        setenv("XDG_RUNTIME_DIR", previous->c_str(), 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
}

// find() must not create anything: it returns nothing before prepare() and only then sees the
// folder.
TEST(RuntimeFolderTest, PrepareMakesAPrivateFolderAndFindOnlyLooks) {
    testsupport::TempFolder temp;
    const RuntimeFolder folder(temp.path().string(), getuid());
    EXPECT_EQ(folder.find(), std::nullopt);
    EXPECT_EQ(folder.prepare(), temp.file("yarrowspamfilter"));
    EXPECT_EQ(modeOf(folder.path()), 0700u);
    // A folder of ours that others can read is made private again.
    chmod(folder.path().c_str(), 0755);
    EXPECT_EQ(folder.find(), folder.path());
    EXPECT_EQ(modeOf(folder.path()), 0700u);
}

// A link at the folder's path is refused by both calls, since O_NOFOLLOW makes the open fail with
// an error other than ENOENT.
TEST(RuntimeFolderTest, AFolderThatIsNotSafelyOursIsRefused) {
    testsupport::TempFolder temp;
    const RuntimeFolder folder(temp.path().string(), getuid());
    std::filesystem::create_directory(temp.file("elsewhere"));
    std::filesystem::create_directory_symlink(temp.file("elsewhere"), folder.path());
    try {
        folder.prepare();
        FAIL() << "a link was used";
    } catch (const exceptions::CreateFolderException& e) {
        EXPECT_EQ(std::string(e.what()), RuntimeFolder::kOpenFailedText + folder.path() + ".\n\n" +
                                             exceptions::systemErrorText(ENOTDIR));
    }
    EXPECT_THROW(folder.find(), exceptions::CreateFolderException);

    // Someone else's folder of that name (as another user could make in /tmp).
    const RuntimeFolder squatted(temp.path().string(), getuid() + 1);
    // Removes the link first so that create_directory makes a real directory, which passes the
    // open check and reaches the owner check.
    std::filesystem::remove(folder.path());
    std::filesystem::create_directory(squatted.path());
    try {
        squatted.prepare();
        FAIL() << "another user's folder was used";
    } catch (const exceptions::CreateFolderException& e) {
        EXPECT_EQ(std::string(e.what()), "The directory " + squatted.path() + " belongs to user " +
                                             std::to_string(getuid()) + ", not to user " +
                                             std::to_string(getuid() + 1) +
                                             ". It is not used, as its owner could read the mail delivered "
                                             "through it.");
    }
}

// The parent folder does not exist, so mkdir fails with ENOENT and the mkdir failure text is
// raised.
TEST(RuntimeFolderTest, AMissingRuntimeFolderIsAClearError) {
    const RuntimeFolder folder(std::string("/nonexistent-runtime-dir"), getuid());
    try {
        folder.prepare();
        FAIL() << "created";
    } catch (const exceptions::CreateFolderException& e) {
        EXPECT_EQ(std::string(e.what()), file::CreateFolderImpl::kFailedText +
                                             std::string("/nonexistent-runtime-dir/yarrowspamfilter.\n\n") +
                                             exceptions::systemErrorText(ENOENT));
    }
}

}  // namespace
}  // namespace windows::window
