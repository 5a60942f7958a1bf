/*
 * Tests LoadFileImpl on real files in a temporary folder, with error texts built against
 * FixedDirectory so they can be compared whole. failureText returns what() of a
 * LoadFileExceptionImpl, or "no failure". The cases cover whole and leading reads, a count beyond
 * the file, and open failures with the directory lookup working or failing. They also cover paths
 * that are not readable files, and the default constructor.
 */
#include "platform/file/LoadFileImpl.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "support/TempFolder.h"
#include "support/exceptions/Exceptions.h"

namespace {

using io::filesystem::Bytes;

// Fixed answers make the whole error texts comparable.
class FixedDirectory : public windows::file::CurrentDirectory {
  public:
    void setDirectory(const std::string&) override {}
    std::string getDirectory() override {
        // With fail set, the lookup throws, so the error text must report that instead of a
        // directory.
        if (fail) {
            throw exceptions::GetCurrentDirectoryException("gone");
        }
        return "/home/user/";
    }
    bool fail = false;
};

void write(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

class LoadFileImplTest : public testing::Test {
  protected:
    testsupport::TempFolder folder;
    FixedDirectory directory;
    io::filesystem::LoadFileImpl loader{directory};

    std::string failureText(const std::string& path, std::uint32_t count = 0) {
        try {
            loader.load(path, count);
        } catch (const exceptions::LoadFileExceptionImpl& e) {
            return e.what();
        }
        return "no failure";
    }
};

TEST_F(LoadFileImplTest, ReadsWholeFilesAndLeadingBytes) {
    const std::string path = folder.file("mail.eml");
    // The explicit length keeps the embedded NUL, which must come back as a byte.
    write(path, std::string("From: a\0b\r\n", 11));
    EXPECT_EQ(loader.load(path), Bytes({'F', 'r', 'o', 'm', ':', ' ', 'a', '\0', 'b', '\r', '\n'}));
    EXPECT_EQ(loader.load(path, 4), Bytes({'F', 'r', 'o', 'm'}));
    // A count equal to the size is allowed; only a larger one fails.
    EXPECT_EQ(loader.load(path, 11).size(), 11u);

    write(folder.file("empty"), "");
    // An empty file yields no bytes and no failure.
    EXPECT_TRUE(loader.load(folder.file("empty")).empty());
}

TEST_F(LoadFileImplTest, ReadingMoreThanTheFileHoldsFailsNamingBothCounts) {
    const std::string path = folder.file("four");
    write(path, "1234");
    // Error code 0 shows as "Success"; the text then names the file, the directory and no C++
    // exception.
    EXPECT_EQ(failureText(path, 10),
              "Tried to read a larger number of bytes from a file that it contained. Tried to read : 10 File "
              "size: 4"
              "\nFilename: '" +
                  path +
                  "'. \nCurrent Working Directory: '/home/user/'.\n"
                  "System error message: Success. Error code: 0.\nC++ exception: None.");
}

TEST_F(LoadFileImplTest, OpenFailuresNameTheFileTheDirectoryAndTheSystemError) {
    const std::string missing = folder.file("missing.dat");
    EXPECT_EQ(failureText(missing),
              "An error occurred when trying to open the file for reading.\nFilename: '" + missing +
                  "'. \nCurrent Working Directory: '/home/user/'.\n"
                  "System error message: No such file or directory. Error code: 2.\nC++ exception: None.");

    directory.fail = true;
    // The exception's text takes the place of the directory.
    EXPECT_NE(failureText(missing).find("\nCurrent Working Directory: 'Couldn't get the current directory. "
                                        "Exception: gone'.\n"),
              std::string::npos);
}

TEST_F(LoadFileImplTest, RefusesPathsThatAreNoReadableFiles) {
    write(folder.file("plain"), "x");
    // mkfifo makes a FIFO with no writer; load must not wait for one.
    mkfifo(folder.file("fifo").c_str(), 0600);
    struct Case {
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        {"", "Cannot load file. No filename specified."},
        {folder.path().string(),
         "An error occurred when trying to open the file for reading."
         "\nFilename: '" +
             folder.path().string() + "'. "},
        {folder.file("plain/inner"), "System error message: Not a directory. Error code: 20."},
        // A FIFO must not block the program: it has no size to seek to.
        {folder.file("fifo"), "An error occurred while trying to get the size of the file."},
    };
    for (const Case& c : cases) {
        const std::string text = failureText(c.path);
        EXPECT_NE(text.find(c.expected), std::string::npos) << c.path << ": " << text;
    }
}

TEST_F(LoadFileImplTest, TheDefaultConstructorNamesTheProcessDirectory) {
    io::filesystem::LoadFileImpl plain;
    try {
        plain.load(folder.file("missing"));
        FAIL();
    } catch (const exceptions::LoadFileException& e) {
        const std::string text = e.what();
        // The process directory starts and ends with a slash.
        EXPECT_NE(text.find("\nCurrent Working Directory: '/"), std::string::npos) << text;
        EXPECT_NE(text.find("/'.\n"), std::string::npos) << text;
    }
}

}  // namespace
