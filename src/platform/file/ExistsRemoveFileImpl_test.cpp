/*
 * Checks ExistsFileImpl against a table of paths built in a temporary folder, and checks
 * RemoveFileImpl on files, on paths that are already missing and on a folder it must refuse.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/file/ExistsFileImpl.h"
#include "platform/file/RemoveFileImpl.h"
#include "support/TempFolder.h"
#include "support/exceptions/Exceptions.h"

namespace {

TEST(ExistsFileImplTest, OnlyThingsThatAreNoFoldersExist) {
    testsupport::TempFolder folder;
    std::ofstream(folder.file("file")) << "x";
    std::filesystem::create_directory(folder.file("folder"));
    std::filesystem::create_symlink(folder.file("file"), folder.file("link"));
    // The link's target is never created, so stat, which follows the link, fails and the link
    // counts as missing.
    std::filesystem::create_symlink(folder.file("gone"), folder.file("dangling"));
    struct Case {
        std::string path;
        bool exists;
    };
    const Case cases[] = {
        {folder.file("file"), true},
        {folder.file("link"), true},
        {"/dev/null", true},
        {folder.file("folder"), false},
        {folder.file("missing"), false},
        {folder.file("dangling"), false},
        {folder.file("file/inner"), false},
        {folder.file(std::string(300, 'n')), false},
        {"", false},
    };
    io::filesystem::ExistsFileImpl exists;
    for (const Case& c : cases) {
        EXPECT_EQ(exists.exists(c.path), c.exists) << c.path;
    }
}

TEST(RemoveFileImplTest, RemovesFilesAndAcceptsMissingOnes) {
    testsupport::TempFolder folder;
    const std::string path = folder.file("message.eml");
    std::ofstream(path) << "x";
    io::filesystem::RemoveFileImpl remover;
    remover.remove(path);
    EXPECT_FALSE(std::filesystem::exists(path));
    // Removing the same path again, and removing below a missing folder, must both return without
    // raising.
    remover.remove(path);
    remover.remove(folder.file("missing/deeper"));
}

TEST(RemoveFileImplTest, RefusesFolders) {
    testsupport::TempFolder folder;
    io::filesystem::RemoveFileImpl remover;
    const std::string path = folder.path().string();
    try {
        remover.remove(path);
        FAIL();
    } catch (const exceptions::RemoveFileException& e) {
        // The expected text is kFailedText, the path, kFailedTailText and then the system's text
        // for the failed removal of a folder.
        EXPECT_STREQ(e.what(), (io::filesystem::RemoveFileImpl::kFailedText + path +
                                io::filesystem::RemoveFileImpl::kFailedTailText +
                                "System error message: Is a directory. Error code: 21.")
                                   .c_str());
    }
    // A refused removal must leave the folder in place.
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

}  // namespace
