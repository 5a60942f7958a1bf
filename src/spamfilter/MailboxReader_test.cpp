// MailboxReader over real files in a temporary folder: a message file, mbox files, Maildir folders and
// plain folders, with what cannot be read (a dangling link, a FIFO, a file that is no message).

#include "spamfilter/MailboxReader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/file/ExistsFileImpl.h"
#include "platform/file/FileFinderImpl.h"
#include "platform/file/OpenFileImpl.h"
#include "support/TempFolder.h"
#include "support/exceptions/Exceptions.h"

namespace brindle::yarrowspam {
namespace {

const std::string kMbox =
    "From alice@example.org Mon Jan  1 10:00:00 2024\nSubject: one\n\n>From the top\n\n"
    "From bob@example.org Mon Jan  1 10:05:00 2024\nSubject: two\n\nbody two\n";

void write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class MailboxReaderTest : public ::testing::Test {
  protected:
    struct Read {
        MailboxReader::Result result;
        std::vector<std::string> messages;
        std::vector<MailboxReader::Progress> progress;
    };

    /// Reads path; stopAfter messages, the progress callback asks to stop.
    Read read(const std::string& path, std::size_t stopAfter = SIZE_MAX) {
        Read read;
        read.result = reader.read(
            path,
            [&](io::filesystem::Bytes&& message) {
                read.messages.emplace_back(message.begin(), message.end());
            },
            [&](const MailboxReader::Progress& progress) {
                read.progress.push_back(progress);
                return read.messages.size() < stopAfter;
            });
        return read;
    }

    testsupport::TempFolder folder;
    io::filesystem::ExistsFileImpl exists;
    windows::file::FileFinderImpl finder;
    io::filesystem::OpenFileImpl opener;
    MailboxReader reader{exists, finder, opener};
};

TEST_F(MailboxReaderTest, ReadsEachKindOfPath) {
    write(folder.path() / "one.eml", "Subject: single\n\nhello\n");
    write(folder.path() / "no-headers.txt", "just words");
    write(folder.path() / "inbox", kMbox);
    write(folder.path() / "md/cur/1700000002.x:2,S", "Subject: cur b\n\n");
    write(folder.path() / "md/cur/1700000001.x:2,S", "Subject: cur a\n\n");
    write(folder.path() / "md/new/1700000003.x", "Subject: new\n\n");
    write(folder.path() / "md/tmp/1700000004.x", "Subject: still being delivered\n\n");
    write(folder.path() / "md/cur/.hidden", "Subject: hidden\n\n");
    write(folder.path() / "plain/a.eml", "Subject: plain a\n\n");
    write(folder.path() / "plain/b.mbox", kMbox);
    write(folder.path() / "plain/Inbox.msf", "// <!-- <mdb:mork:z v=\"1.4\"/> -->\n");
    write(folder.path() / "plain/sub/c.eml", "Subject: not descended into\n\n");

    const struct {
        const char* path;
        MailboxReader::Kind kind;
        std::vector<std::string> messages;
        std::uint64_t skipped;
    } cases[] = {
        {"one.eml", MailboxReader::Kind::kMessage, {"Subject: single\n\nhello\n"}, 0},
        // A file named on its own is a message whatever it holds.
        {"no-headers.txt", MailboxReader::Kind::kMessage, {"just words"}, 0},
        {"inbox",
         MailboxReader::Kind::kMbox,
         {"Subject: one\n\nFrom the top\n", "Subject: two\n\nbody two\n"},
         0},
        {"md",
         MailboxReader::Kind::kMaildir,
         {"Subject: cur a\n\n", "Subject: cur b\n\n", "Subject: new\n\n"},
         0},
        {"plain",
         MailboxReader::Kind::kFolder,
         {"Subject: plain a\n\n", "Subject: one\n\nFrom the top\n", "Subject: two\n\nbody two\n"},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string path = folder.file(c.path);
        EXPECT_EQ(reader.kindOf(path), c.kind);
        const Read got = read(path);
        EXPECT_EQ(got.result.kind, c.kind);
        EXPECT_EQ(got.messages, c.messages);
        EXPECT_EQ(got.result.progress.messages, c.messages.size());
        EXPECT_EQ(got.result.progress.skipped, c.skipped);
        EXPECT_FALSE(got.result.cancelled);
        ASSERT_FALSE(got.progress.empty());
        EXPECT_EQ(got.progress.front().messages, 0u);
        EXPECT_EQ(got.progress.back().bytesDone, got.progress.back().bytesTotal);
        EXPECT_GT(got.result.progress.bytesTotal, 0u);
    }
}

TEST_F(MailboxReaderTest, SkipsAndCountsWhatCannotBeRead) {
    write(folder.path() / "md/cur/1", "Subject: readable\n\n");
    write(folder.path() / "md/cur/2",
          "\x7f"
          "ELF\x02\x01 binary junk");
    std::filesystem::create_symlink(folder.file("md/cur/gone"), folder.path() / "md/cur/3");
    std::filesystem::create_directories(folder.path() / "md/new");
    ASSERT_EQ(::mkfifo(folder.file("md/new/4").c_str(), 0600), 0);
    write(folder.path() / "corrupt",
          "From a@b Mon Jan  1 10:00:00 2024\n\x01\x02\x03\n\nFrom c@d Mon Jan  1 10:00:00 2024\n"
          "Subject: fine\n\nok\n\nFrom e@f Mon Jan  1 10:00:00 2024\n");

    const Read maildir = read(folder.file("md"));
    EXPECT_EQ(maildir.messages, std::vector<std::string>{"Subject: readable\n\n"});
    EXPECT_EQ(maildir.result.progress.skipped, 3u);

    const Read mbox = read(folder.file("corrupt"));
    EXPECT_EQ(mbox.messages, std::vector<std::string>{"Subject: fine\n\nok\n"});
    EXPECT_EQ(mbox.result.progress.skipped, 2u);

    write(folder.path() / "empty", "");
    const Read empty = read(folder.file("empty"));
    EXPECT_EQ(empty.result.kind, MailboxReader::Kind::kMessage);
    EXPECT_EQ(empty.messages, std::vector<std::string>{""});
}

TEST_F(MailboxReaderTest, StopsWhenTheProgressAsksTo) {
    write(folder.path() / "inbox", kMbox);
    const Read mbox = read(folder.file("inbox"), 1);
    EXPECT_TRUE(mbox.result.cancelled);
    EXPECT_EQ(mbox.messages.size(), 1u);
    EXPECT_LT(mbox.result.progress.bytesDone, mbox.result.progress.bytesTotal);

    write(folder.path() / "md/new/1", "Subject: a\n\n");
    write(folder.path() / "md/new/2", "Subject: b\n\n");
    const Read maildir = read(folder.file("md"), 1);
    EXPECT_TRUE(maildir.result.cancelled);
    EXPECT_EQ(maildir.messages.size(), 1u);
}

TEST_F(MailboxReaderTest, APathThatCannotBeOpenedRaisesTheFileLayersText) {
    for (const char* name : {"missing", "missing/folder"}) {
        SCOPED_TRACE(name);
        try {
            read(folder.file(name));
            FAIL() << "no exception";
        } catch (const exceptions::LoadFileException& e) {
            EXPECT_EQ(std::string(e.what()).rfind(
                          "An error occurred when trying to open the file for reading.\n", 0),
                      0u)
                << e.what();
            EXPECT_NE(std::string(e.what()).find(folder.file(name)), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace brindle::yarrowspam
