/*
 * Checks FindFilesImpl against a temporary folder holding five files and three subfolders. A table
 * of mask, attribute, exclusion and files-only cases is compared with whole expected path lists.
 * The tests also check the exact text raised for a missing folder. Finally,
 * DirectoryEnumeratorImpl, built over the finder, must list only subfolders and report a missing
 * folder with FindFilesImpl's text.
 */
#include "platform/file/FindFilesImpl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/file/DirectoryEnumeratorImpl.h"
#include "support/TempFolder.h"
#include "support/exceptions/Exceptions.h"
#include "support/io/FileEntry.h"

namespace {

namespace fs = std::filesystem;
using windows::file::FileEntry;

class FindFilesImplTest : public testing::Test {
  protected:
    void SetUp() override {
        // Ends in a slash so that base + name equals what find returns.
        base = folder.path().string() + "/";
        for (const char* name : {"b.dat", "a.dat", "notes.txt", ".hidden.dat", "A.DAT"}) {
            std::ofstream(folder.file(name)) << "x";
        }
        fs::create_directory(folder.file("Yarrow Spam Filter 2.10"));
        fs::create_directory(folder.file("Yarrow Spam Filter 2.50"));
        fs::create_directory(folder.file("sub.dat"));
    }

    testsupport::TempFolder folder;
    std::string base;
    windows::file::FindFilesImpl finder;
};

TEST_F(FindFilesImplTest, MatchesMasksInOrderWithAttributesAndExclusions) {
    const std::uint32_t any = FileEntry::kNormal | FileEntry::kDirectory;
    struct Case {
        std::string masks;
        std::uint32_t attributes;
        std::vector<std::string> excluded;
        bool filesOnly;
        std::vector<std::string> names;
    };
    // Within each mask, expected names are in byte order, so ".hidden.dat" precedes "a.dat".
    // "A.DAT" never matches "*.dat" or "a*" because matching is case-sensitive. The folder
    // "sub.dat" matches unless filesOnly is set or only kNormal is asked for. The doubled mask
    // yields "a.dat" twice, and "*" over folders also lists "." and ".." unless they are excluded.
    const Case cases[] = {
        {"*.dat", any, {}, false, {".hidden.dat", "a.dat", "b.dat", "sub.dat"}},
        {"*.dat", any, {}, true, {".hidden.dat", "a.dat", "b.dat"}},
        {"*.txt;a*", any, {}, false, {"notes.txt", "a.dat"}},
        {"*.dat;*.dat", FileEntry::kNormal, {".hidden.dat", "b.dat"}, false, {"a.dat", "a.dat"}},
        {"*",
         FileEntry::kDirectory,
         {".", ".."},
         false,
         {"Yarrow Spam Filter 2.10", "Yarrow Spam Filter 2.50", "sub.dat"}},
        {"*.eml", any, {}, false, {}},
        {";;", any, {}, false, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> expected;
        for (const std::string& name : c.names) {
            expected.push_back(base + name);
        }
        // Streaming c.masks names the failing case.
        EXPECT_EQ(finder.find(folder.path().string(), c.masks, c.attributes, c.excluded, c.filesOnly),
                  expected)
            << c.masks;
    }
}

TEST_F(FindFilesImplTest, AMissingFolderIsAnError) {
    const std::string missing = folder.file("missing");
    try {
        finder.find(missing, "*", FileEntry::kNormal, {}, false);
        FAIL();
    } catch (const exceptions::FindFilesException& e) {
        // The whole text: the two constants around the step, the folder, a blank line and the
        // system message for ENOENT.
        EXPECT_EQ(std::string(e.what()),
                  std::string(windows::file::FindFilesImpl::kFailedText) + "opening a find file handle" +
                      windows::file::FindFilesImpl::kFolderText + missing +
                      "\n\nSystem error message: No such file or directory. Error code: 2.");
    }
}

TEST_F(FindFilesImplTest, DirectoryEnumeratorListsSubFoldersOnly) {
    windows::file::DirectoryEnumeratorImpl enumerator(finder);
    EXPECT_EQ(enumerator.enumerate(folder.path().string()),
              (std::vector<std::string>{base + "Yarrow Spam Filter 2.10", base + "Yarrow Spam Filter 2.50",
                                        base + "sub.dat"}));
    try {
        enumerator.enumerate(folder.file("missing"));
        FAIL();
    } catch (const exceptions::DirectoryEnumeratorException& e) {
        // rfind from position 0 tests that the text starts with kFailedText.
        EXPECT_EQ(std::string(e.what()).rfind(windows::file::FindFilesImpl::kFailedText, 0), 0u);
    }
}

}  // namespace
