// OpenFileImpl and the FileReadFile it gives, over real files in a temporary folder: exact reads and
// reads of what is there, files cut short, extended and replaced while they are read, and the paths
// that cannot be opened.

#include "platform/file/OpenFileImpl.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "support/TempFolder.h"
#include "support/exceptions/Exceptions.h"

namespace {

// Error texts name the current directory, so a fixed answer makes them comparable as whole
// strings.
class FixedDirectory : public windows::file::CurrentDirectory {
  public:
    void setDirectory(const std::string&) override {}
    std::string getDirectory() override { return "/home/user/"; }
};

void write(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// Builds the text that FileErrorText gives: headline, file name, the fixed directory, the system
// error line, and no C++ exception.
std::string fullText(const std::string& headline, const std::string& path, const std::string& system) {
    return headline + "\nFilename: '" + path + "'. \nCurrent Working Directory: '/home/user/'.\n" + system +
           "\nC++ exception: None.";
}

// The headline that a read past the size opened raises, with kNoData as its system error line.
const std::string kShortRead = "An error occurred while trying to load the file.";
const std::string kNoData = "System error message: No data available. Error code: 61.";

class OpenFileImplTest : public testing::Test {
  protected:
    /// The text of the failure that call raises.
    static std::string failureText(const std::function<void()>& call) {
        // Only LoadFileExceptionImpl is turned into text; any other exception escapes and fails
        // the test, and a call that throws nothing gives "no failure".
        try {
            call();
        } catch (const exceptions::LoadFileExceptionImpl& e) {
            return e.what();
        }
        return "no failure";
    }

    testsupport::TempFolder folder;
    FixedDirectory directory;
    // Built from directory, which is declared above it and so already exists and outlives it.
    io::filesystem::OpenFileImpl opener{directory};
};

TEST_F(OpenFileImplTest, ReadsTheFileInPiecesExactlyOrAsFarAsItGoes) {
    const std::string path = folder.file("mail.eml");
    // Eleven bytes with a NUL inside; the length argument keeps the NUL, which a C-string
    // constructor would cut off.
    write(path, std::string("From: a\0b\r\n", 11));
    const auto file = opener.open(path);
    EXPECT_EQ(file->remaining(), 11u);
    char piece[16] = {};
    file->read(piece, 4);
    EXPECT_EQ(std::string(piece, 4), "From");
    EXPECT_EQ(file->readUpTo(piece, 3), 3u);
    EXPECT_EQ(std::string(piece, 3), ": a");
    // Never past the size: the rest, then nothing.
    EXPECT_EQ(file->readUpTo(piece, sizeof piece), 4u);
    EXPECT_EQ(std::string(piece, 4), std::string("\0b\r\n", 4));
    EXPECT_EQ(file->remaining(), 0u);
    EXPECT_EQ(file->readUpTo(piece, sizeof piece), 0u);
    // A zero-byte read at the end is no failure; only asking for bytes that are not there is.
    file->read(piece, 0);
    EXPECT_EQ(failureText([&] { file->read(piece, 1); }), fullText(kShortRead, path, kNoData));
}

// Each case writes ten bytes, opens two readers, reads four bytes with each, changes the file, and
// then checks what the rest of each read gives.
TEST_F(OpenFileImplTest, AFileChangedWhileReadIsReadAsItWasOpened) {
    const std::string path = folder.file("inbox");
    const struct {
        const char* name;
        std::function<void()> change;  // done after the first four bytes were read
        std::string rest;              // what readUpTo gives after them
    } cases[] = {
        {"cut short: read fails, readUpTo ends early", [&] { std::filesystem::resize_file(path, 6); }, "45"},
        {"cut to nothing", [&] { std::filesystem::resize_file(path, 0); }, ""},
        {"extended: what was added is not read", [&] { std::ofstream(path, std::ios::app) << "abc"; },
         "456789"},
        {"replaced: the opened file is read to its end",
         [&] {
             // Removing drops the name only; the opened descriptors still refer to the old file,
             // so the new "XYZ" is never seen.
             std::filesystem::remove(path);
             write(path, "XYZ");
         },
         "456789"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(path, "0123456789");
        // Two separate opens, so each reader keeps its own position and one can test read while
        // the other tests readUpTo.
        const auto exact = opener.open(path);
        const auto asFarAsItGoes = opener.open(path);
        char piece[16] = {};
        exact->read(piece, 4);
        asFarAsItGoes->read(piece, 4);
        c.change();

        EXPECT_EQ(asFarAsItGoes->readUpTo(piece, sizeof piece), c.rest.size());
        EXPECT_EQ(std::string(piece, c.rest.size()), c.rest);
        EXPECT_EQ(asFarAsItGoes->readUpTo(piece, sizeof piece), 0u);

        // Six bytes left means all ten bytes seen at the open are still there, so the exact read
        // of the rest succeeds; otherwise it fails as a short read.
        if (c.rest.size() == 6) {
            exact->read(piece, 6);
            EXPECT_EQ(std::string(piece, 6), "456789");
        } else {
            EXPECT_EQ(failureText([&] { exact->read(piece, 6); }), fullText(kShortRead, path, kNoData));
        }
    }
}

TEST_F(OpenFileImplTest, PathsThatAreNoReadableFilesFailAtTheOpen) {
    const std::string kOpen = "An error occurred when trying to open the file for reading.";
    write(folder.file("plain"), "x");
    // A FIFO so the open can be shown to fail as no device instead of blocking.
    ASSERT_EQ(::mkfifo(folder.file("fifo").c_str(), 0600), 0);
    const struct {
        std::string path;
        std::string expected;
    } cases[] = {
        {"", "Cannot load file. No filename specified."},
        {folder.file("missing"), fullText(kOpen, folder.file("missing"),
                                          "System error message: No such file or directory. Error code: 2.")},
        {folder.file("plain/inner"), fullText(kOpen, folder.file("plain/inner"),
                                              "System error message: Not a directory. Error code: 20.")},
        {folder.path().string(),
         fullText(kOpen, folder.path().string(), "System error message: Is a directory. Error code: 21.")},
        // Opened, a FIFO would block the first read until a writer came.
        {folder.file("fifo"),
         fullText(kOpen, folder.file("fifo"), "System error message: No such device. Error code: 19.")},
    };
    for (const auto& c : cases) {
        // The path is streamed after the check so a failure tells which case it was.
        EXPECT_EQ(failureText([&] { opener.open(c.path); }), c.expected) << c.path;
    }
}

}  // namespace
