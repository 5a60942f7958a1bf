/*
 * Writes save-file names for an ended process, for this process and for process 1, plus names that
 * do not parse, into a folder tree. It checks that removeUnder deletes exactly the two files of
 * the ended process and returns 0 for a missing folder.
 */
#include "platform/file/LeftoverSaveFiles.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/TempFolder.h"

namespace {

using io::filesystem::LeftoverSaveFiles;

// The id of a process that has ended (and been reaped).
long goneProcess() {
    // The child exits at once and waitpid reaps it, so its id belongs to a process that has ended.
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST(LeftoverSaveFilesTest, RemovesOnlyTheLeftoversOfProcessesThatAreGone) {
    testsupport::TempFolder folder;
    namespace fs = std::filesystem;
    fs::create_directories(folder.path() / "training" / "spam");
    const auto gone = std::to_string(goneProcess());
    const auto self = std::to_string(::getpid());
    const struct {
        std::string path;
        bool removed;
    } cases[] = {
        {".yarrow-save-" + gone + "-0-0.tmp", true},
        {"training/spam/.yarrow-save-" + gone + "-17-2.tmp", true},  // in a subfolder
        {".yarrow-save-" + self + "-3-0.tmp", false},                // a save in progress here
        {".yarrow-save-1-3-0.tmp", false},                           // a running process
        {".yarrow-save-" + gone + "-3-0.tmp.keep", false},           // not such a name
        {"yarrow-save-" + gone + "-3-0.tmp", false},
        {".yarrow-save-" + gone + "-x-0.tmp", false},
        {"training.dat", false},
    };
    for (const auto& c : cases) {
        // Every case is written before the single removeUnder, so one walk covers them all.
        std::ofstream(folder.path() / c.path) << "half a save";
    }
    EXPECT_EQ(LeftoverSaveFiles::removeUnder(folder.path().string()), 2u);
    for (const auto& c : cases) {
        EXPECT_EQ(fs::exists(folder.path() / c.path), !c.removed) << c.path;
    }
    EXPECT_EQ(LeftoverSaveFiles::removeUnder((folder.path() / "missing").string()), 0u);
}

}  // namespace
