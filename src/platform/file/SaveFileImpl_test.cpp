/*
 * Tests SaveFileImpl on real files in a temporary folder: replacing and appending, unsynced
 * replacement, kept permissions and symbolic links, failures at the open and at the write, and
 * read-only files. The fixture's saver names a fixed directory in its error texts, so whole
 * messages can be compared. failureText turns a save into its error text, and names lists the
 * folder so a test can check that no temporary file of a replacement stayed behind. Most checks
 * read the file back to see which content won.
 */
#include "platform/file/SaveFileImpl.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/TempFolder.h"
#include "support/exceptions/Exceptions.h"

namespace {

using io::filesystem::Bytes;
using io::filesystem::SaveFile;

// A fixed current directory so the error texts have the same content on every machine.
class FixedDirectory : public windows::file::CurrentDirectory {
  public:
    void setDirectory(const std::string&) override {}
    std::string getDirectory() override { return "/home/user/"; }
};

// Reads the whole file as bytes; a missing file gives an empty string.
std::string read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

Bytes bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// Keeps only the permission bits, dropping the file-type bits, so the result compares with values
// such as 0640.
mode_t modeOf(const std::string& path) {
    struct stat status {};
    stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

class SaveFileImplTest : public testing::Test {
  protected:
    testsupport::TempFolder folder;
    FixedDirectory directory;
    // This constructor leaves durability at its default, kSynced.
    io::filesystem::SaveFileImpl saver{directory};

    // Only SaveFileImplExceptionImpl is caught; any other exception fails the test, and a save
    // that throws nothing gives "no failure".
    std::string failureText(const std::string& path, const Bytes& data, int mode = SaveFile::kReplace) {
        try {
            saver.save(path, data, mode);
        } catch (const exceptions::SaveFileExceptionImpl& e) {
            return e.what();
        }
        return "no failure";
    }

    // Names in the folder: no temporary file may stay behind.
    std::vector<std::string> names() const {
        // Sorted so the result does not depend on the order in which the folder lists its entries;
        // a leftover temporary file would show here as an extra name.
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            found.push_back(entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    }
};

TEST_F(SaveFileImplTest, ReplacesAndAppends) {
    const std::string path = folder.file("log.txt");
    saver.save(path, bytes("first"));
    EXPECT_EQ(read(path), "first");
    saver.save(path, bytes("second, longer"));
    EXPECT_EQ(read(path), "second, longer");
    saver.save(path, bytes(" more"), SaveFile::kAppend);
    EXPECT_EQ(read(path), "second, longer more");
    // An empty append changes nothing, while the empty replacement below cuts the file to nothing.
    saver.save(path, {}, SaveFile::kAppend);
    EXPECT_EQ(read(path), "second, longer more");
    saver.save(path, {});
    EXPECT_EQ(read(path), "");
    EXPECT_EQ(names(), std::vector<std::string>{"log.txt"});

    // Appending to a missing path creates the file, as O_CREAT in the append flags asks.
    saver.save(folder.file("new.log"), bytes("a"), SaveFile::kAppend);
    EXPECT_EQ(read(folder.file("new.log")), "a");
    // An empty replacement still creates the file, because the temporary file is created and
    // renamed before any byte is written.
    saver.save(folder.file("empty"), {});
    EXPECT_TRUE(std::filesystem::exists(folder.file("empty")));
}

TEST_F(SaveFileImplTest, UnsyncedSavesReplaceJustAsWhole) {
    io::filesystem::SaveFileImpl unsynced(io::filesystem::SaveFileImpl::Durability::kUnsynced);
    const std::string path = folder.file("0123456789ABCDEF0123456789ABCDEF01234567");
    unsynced.save(path, bytes("a message"));
    unsynced.save(path, bytes("the same message, again"));
    EXPECT_EQ(read(path), "the same message, again");
    EXPECT_EQ(names(), std::vector<std::string>{"0123456789ABCDEF0123456789ABCDEF01234567"});
}

TEST_F(SaveFileImplTest, ReplacingKeepsPermissionsAndSymbolicLinks) {
    const std::string path = folder.file("training.dat");
    saver.save(path, bytes("old"));
    // umask can only be read by setting it, so it is set to 0 and put back at once.
    const mode_t mask = umask(0);
    umask(mask);
    // A new file gets 0666 less the mask: with a mask of 022 that is 0644.
    EXPECT_EQ(modeOf(path), 0666 & ~mask);

    chmod(path.c_str(), 0640);
    // The replacement copies the old file's 0640 onto the temporary file before the rename, so the
    // mode survives.
    saver.save(path, bytes("new"));
    EXPECT_EQ(modeOf(path), 0640u);

    const std::string link = folder.file("link.dat");
    std::filesystem::create_symlink(path, link);
    // The save resolves the link to training.dat and renames over that file, so the link itself is
    // never replaced.
    saver.save(link, bytes("through the link"));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(read(path), "through the link");
}

TEST_F(SaveFileImplTest, OpenFailuresLeaveNothingBehind) {
    // The temporary file cannot be created in a missing folder, so the failure is reported as an
    // open failure with ENOENT.
    const std::string missingFolder = folder.file("no/such/file");
    EXPECT_EQ(failureText(missingFolder, bytes("x")),
              "An error occurred when trying to open the file for writing.\nFilename: '" + missingFolder +
                  "'. \nCurrent Working Directory: '/home/user/'.\n"
                  "System error message: No such file or directory. Error code: 2.\nC++ exception: None.");

    saver.save(folder.file("plain"), bytes("keep"));
    struct Case {
        std::string path;
        int mode;
        std::string expected;
    };
    const Case cases[] = {
        {"", SaveFile::kReplace, "Cannot open file. No filename specified."},
        {folder.file("plain/inner"), SaveFile::kReplace,
         "System error message: Not a directory. Error code: 20."},
        {folder.path().string(), SaveFile::kReplace, "System error message: Is a directory. Error code: 21."},
        {folder.path().string(), SaveFile::kAppend, "System error message: Is a directory. Error code: 21."},
    };
    for (const Case& c : cases) {
        const std::string text = failureText(c.path, bytes("x"), c.mode);
        EXPECT_NE(text.find(c.expected), std::string::npos) << c.path << ": " << text;
    }
    // None of the failures left a temporary file, and plain still holds its content.
    EXPECT_EQ(names(), std::vector<std::string>{"plain"});
    EXPECT_EQ(read(folder.file("plain")), "keep");
}

TEST_F(SaveFileImplTest, WriteFailuresAreReportedAsSuch) {
    // A device is written in place, never replaced by a regular file; /dev/full refuses every byte.
    const std::string text = failureText("/dev/full", bytes("x"));
    // An rfind at position 0 that returns 0 means the text starts with the write headline.
    EXPECT_EQ(text.rfind("An error occurred when trying to write the file.\nFilename: '/dev/full'. ", 0), 0u)
        << text;
    EXPECT_NE(text.find("System error message: No space left on device. Error code: 28."), std::string::npos);
}

TEST_F(SaveFileImplTest, ReadOnlyFilesAreNotReplaced) {
    // The effective-access check passes for root, so the refusal cannot be seen when running as
    // root.
    if (geteuid() == 0) {
        GTEST_SKIP() << "root may write every file";
    }
    const std::string path = folder.file("readonly");
    saver.save(path, bytes("keep"));
    chmod(path.c_str(), 0444);
    // The access check refuses the save before any temporary file exists, so the old content
    // stays.
    EXPECT_NE(failureText(path, bytes("x")).find("Permission denied. Error code: 13."), std::string::npos);
    EXPECT_EQ(read(path), "keep");
}

}  // namespace
