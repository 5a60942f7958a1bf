/*
 * Routes saves to two in-memory file systems and checks that each path lands in exactly one of
 * them.
 */
#include "app/FolderRoutedSaveFile.h"

#include <gtest/gtest.h>

#include "support/MemoryFileSystem.h"

namespace {

TEST(FolderRoutedSaveFileTest, FilesOfTheFolderGoOneWayEverythingElseTheOther) {
    testsupport::MemoryFileSystem inside;
    testsupport::MemoryFileSystem elsewhere;
    FolderRoutedSaveFile saver("/data/training", inside, elsewhere);

    // The folder itself, a sibling sharing its prefix (trainingX) and a file in a subfolder all go
    // elsewhere; only a direct child goes inside.
    const struct {
        const char* path;
        bool expectInside;
    } cases[] = {
        {"/data/training/0123456789ABCDEF0123456789ABCDEF01234567", true},
        {"/data/system/traininghist.csf", false},
        {"/data/training", false},
        {"/data/trainingX/file", false},
        {"/data/training/sub/file", false},
    };
    for (const auto& c : cases) {
        saver.save(c.path, {'x'});
        EXPECT_EQ(inside.exists(c.path), c.expectInside) << c.path;
        EXPECT_EQ(elsewhere.exists(c.path), !c.expectInside) << c.path;
    }
}

}  // namespace
