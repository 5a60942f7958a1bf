/*
 * Runs FileFinderImpl over a small temporary tree that has a folder link back to its root,
 * recording every callback call as text. The tests check the visiting order, which folders are
 * entered, stopping from inside a sub-folder, failures with and without a raise, and the assertion
 * for an empty start folder.
 */
#include "platform/file/FileFinderImpl.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/RecordingAssertionHandler.h"
#include "support/TempFolder.h"
#include "support/debug/AssertionHandler.h"
#include "support/exceptions/Exceptions.h"

namespace {

namespace fs = std::filesystem;
using windows::file::FileEntry;
using windows::file::FileFinderCallback;

// Records every call as "position failed folder-relative-name" and answers as told.
class Recorder : public FileFinderCallback {
  public:
    explicit Recorder(std::string root) : _root(std::move(root)) {}

    int onFile(const FileEntry& entry, int position, bool failed, const std::string& folder) override {
        // _root is cut from the front of each folder, so the records do not depend on where the
        // temporary folder lies.
        calls.push_back(std::to_string(position) + (failed ? " failed " : " ") + folder.substr(_root.size()) +
                        ":" + entry.name);
        if (!failed && !entry.isDirectory()) {
            files.push_back(entry);
        }
        // stopAt takes precedence over answer for the entry of that name; an empty stopAt never
        // matches, so failed calls with their empty entries get answer.
        return !stopAt.empty() && entry.name == stopAt ? kStop : answer;
    }
    // Only the folder named skip is refused; with skip empty, every folder is entered.
    bool descend(const FileEntry& entry, const std::string&) override { return entry.name != skip; }

    int answer = kContinue;
    std::string stopAt;
    std::string skip;
    std::vector<std::string> calls;
    std::vector<FileEntry> files;

  private:
    std::string _root;
};

class FileFinderImplTest : public testing::Test {
  protected:
    void SetUp() override {
        root = folder.path().string();
        fs::create_directories(folder.file("b/inner"));
        fs::create_directory(folder.file("c"));
        std::ofstream(folder.file("a.eml")) << "12345";
        std::ofstream(folder.file("b/inner/deep.eml")) << "x";
        std::ofstream(folder.file("c/z.eml")) << "x";
        // The link points back at the root, so following it would never end.
        fs::create_directory_symlink(root, folder.file("loop"));
    }

    testsupport::TempFolder folder;
    std::string root;
};

TEST_F(FileFinderImplTest, WalksDepthFirstInNameOrderAndNeverFollowsFolderLinks) {
    Recorder recorder(root);
    windows::file::FileFinderImpl().find(root, recorder);
    // Entries come in name order with . and .. first; 0 marks each folder's first entry; loop is
    // reported once but never entered.
    const std::vector<std::string> expected = {
        "0 :.",    "1 :..",      "1 :a.eml",     "1 :b",          "0 /b:.",
        "1 /b:..", "1 /b:inner", "0 /b/inner:.", "1 /b/inner:..", "1 /b/inner:deep.eml",
        "1 :c",    "0 /c:.",     "1 /c:..",      "1 /c:z.eml",    "1 :loop",
    };
    EXPECT_EQ(recorder.calls, expected);
    ASSERT_EQ(recorder.files.size(), 3u);
    // a.eml was written with five bytes, and its creation time must be filled in.
    EXPECT_EQ(recorder.files[0].size, 5u);
    EXPECT_NE(recorder.files[0].creationTime, 0u);
    EXPECT_TRUE(recorder.files[0].alternateName.empty());
}

TEST_F(FileFinderImplTest, TheCallbackChoosesWhatToEnterAndWhenToStop) {
    Recorder skipping(root);
    skipping.skip = "b";
    // The trailing slash must not double the separator in sub-folder paths, since "/c" has to
    // match after the root is cut.
    windows::file::FileFinderImpl().find(root + "/", skipping);
    EXPECT_EQ(std::count(skipping.calls.begin(), skipping.calls.end(), "1 /b/inner:deep.eml"), 0);
    EXPECT_EQ(std::count(skipping.calls.begin(), skipping.calls.end(), "1 /c:z.eml"), 1);

    // A stop inside a sub-folder ends the whole walk.
    Recorder stopping(root);
    stopping.stopAt = "inner";
    windows::file::FileFinderImpl().find(root, stopping);
    // The stop comes at inner's own entry, before inner could be entered, and no call follows it.
    EXPECT_EQ(stopping.calls.back(), "1 /b:inner");
}

TEST_F(FileFinderImplTest, AMissingFolderFailsOnlyWhenTheCallbackAsksForIt) {
    const std::string missing = folder.file("missing");
    Recorder quiet(missing);
    windows::file::FileFinderImpl().find(missing, quiet);
    // A missing folder gives a single failed first call with an empty entry, and no exception
    // under kContinue.
    EXPECT_EQ(quiet.calls, std::vector<std::string>{"0 failed :"});

    Recorder strict(missing);
    strict.answer = FileFinderCallback::kContinueOrRaise;
    try {
        windows::file::FileFinderImpl().find(missing, strict);
        FAIL();
    } catch (const exceptions::FileFinderException& e) {
        // The raised text is the headline, the folder, a blank line and the system's text for
        // ENOENT.
        EXPECT_EQ(std::string(e.what()),
                  windows::file::FileFinderImpl::kStartFailedText + missing +
                      "\n\nSystem error message: No such file or directory. Error code: 2.");
    }
}

// A finder whose next-entry step fails after two entries, as a failing disk would.
class FailingFinder : public windows::file::FileFinderImpl {
  protected:
    bool _nextEntry(windows::file::DirectoryListing& listing, FileEntry& entry, int& error) override {
        // Steps one and two pass, yielding . and ..; every later step fails with EIO, as a failing
        // disk would.
        if (++_steps > 2) {
            error = EIO;
            return false;
        }
        return FileFinderImpl::_nextEntry(listing, entry, error);
    }

  private:
    int _steps = 0;
};

TEST_F(FileFinderImplTest, AFailingNextStepIsReportedToTheCallback) {
    Recorder quiet(root);
    FailingFinder().find(root, quiet);
    // After the failed step nothing more is reported, so no sub-folder is entered.
    EXPECT_EQ(quiet.calls, (std::vector<std::string>{"0 :.", "1 :..", "1 failed :"}));

    Recorder strict(root);
    strict.answer = FileFinderCallback::kContinueOrRaise;
    try {
        FailingFinder().find(root, strict);
        FAIL();
    } catch (const exceptions::FileFinderException& e) {
        EXPECT_EQ(std::string(e.what()), windows::file::FileFinderImpl::kNextFailedText + root +
                                             "\n\nSystem error message: Input/output error. Error code: 5.");
    }
}

TEST_F(FileFinderImplTest, AnEmptyStartFolderIsAnAssertionNotAWalkOfTheRoot) {
    testsupport::RecordingAssertionHandler handler;
    debug::AssertionHandlerInitializer installer(handler);
    Recorder recorder("");
    windows::file::FileFinderImpl().find("", recorder);
    // The recording handler returns, so find goes on to return without a single callback.
    EXPECT_TRUE(recorder.calls.empty());
    ASSERT_EQ(handler.reports.size(), 1u);
    // The report carries the message, file and line passed to raiseAssertion.
    EXPECT_NE(handler.reports[0].find("Message: strlen(startdir)\nFile: FileFinderImpl\nLine: 18\n"),
              std::string::npos);
}

}  // namespace
