// MailboxReader over real files in a temporary folder: a message file, mbox files, Maildir folders and
// plain folders, with what cannot be read (a dangling link, a FIFO, a file that is no message).

#include "spamfilter/MailboxReader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/file/ExistsFileImpl.h"
#include "platform/file/FileFinderImpl.h"
#include "platform/file/OpenFileImpl.h"
#include "support/TempFolder.h"
#include "support/exceptions/Exceptions.h"

namespace brindle::yarrowspam {
namespace {

// Two messages. The first body's ">From" line is expected back without its '>', and the blank line
// before the next separator is not part of a message, so the first message reads as its Subject
// line, a blank line and "From the top".
const std::string kMbox =
    "From alice@example.org Mon Jan  1 10:00:00 2024\nSubject: one\n\n>From the top\n\n"
    "From bob@example.org Mon Jan  1 10:05:00 2024\nSubject: two\n\nbody two\n";

// Creates any missing parent folders so nested paths need no setup, and writes in binary mode so
// the bytes land unchanged. The stream is a temporary, so the file is flushed and closed at the
// end of the statement, before any read.
void write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class MailboxReaderTest : public ::testing::Test {
  protected:
    // What one read call produced: the final result, each message as text in the order it was
    // handed over, and every progress report in order.
    struct Read {
        MailboxReader::Result result;
        std::vector<std::string> messages;
        std::vector<MailboxReader::Progress> progress;
    };

    /// Reads path; stopAfter messages, the progress callback asks to stop.
    Read read(const std::string& path, std::size_t stopAfter = SIZE_MAX) {
        Read read;
        // The message callback copies the handed-over bytes into text. The progress callback
        // records the report and answers whether to go on: with stopAfter 1, the first report
        // after the first message stops the read, and the default SIZE_MAX never stops it.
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
    // These are declared before reader, so they are constructed before reader is built from them.
    io::filesystem::ExistsFileImpl exists;
    windows::file::FileFinderImpl finder;
    io::filesystem::OpenFileImpl opener;
    MailboxReader reader{exists, finder, opener};
};

TEST_F(MailboxReaderTest, ReadsEachKindOfPath) {
    write(folder.path() / "one.eml", "Subject: single\n\nhello\n");
    write(folder.path() / "no-headers.txt", "just words");
    write(folder.path() / "inbox", kMbox);
    // cur b is written before cur a, yet the expected order is a, b, then the new message, so
    // creation order does not decide it.
    write(folder.path() / "md/cur/1700000002.x:2,S", "Subject: cur b\n\n");
    write(folder.path() / "md/cur/1700000001.x:2,S", "Subject: cur a\n\n");
    write(folder.path() / "md/new/1700000003.x", "Subject: new\n\n");
    // Neither this tmp file nor the hidden file in cur appears among the expected md messages.
    write(folder.path() / "md/tmp/1700000004.x", "Subject: still being delivered\n\n");
    write(folder.path() / "md/cur/.hidden", "Subject: hidden\n\n");
    write(folder.path() / "plain/a.eml", "Subject: plain a\n\n");
    write(folder.path() / "plain/b.mbox", kMbox);
    // The plain case expects one skipped item, and no message from this file.
    write(folder.path() / "plain/Inbox.msf", "// <!-- <mdb:mork:z v=\"1.4\"/> -->\n");
    // This message is not expected, so the plain folder's subfolder is not read.
    write(folder.path() / "plain/sub/c.eml", "Subject: not descended into\n\n");

    // For each case: the kind that kindOf and read must both report, the messages in order, and
    // how many items count as skipped.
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
        // Every read reports progress at least once, the first time before any message, and ends
        // with bytesDone equal to bytesTotal.
        ASSERT_FALSE(got.progress.empty());
        EXPECT_EQ(got.progress.front().messages, 0u);
        EXPECT_EQ(got.progress.back().bytesDone, got.progress.back().bytesTotal);
        EXPECT_GT(got.result.progress.bytesTotal, 0u);
    }
}

TEST_F(MailboxReaderTest, SkipsAndCountsWhatCannotBeRead) {
    // One readable message among three items that cannot be read: binary bytes, a link to a file
    // that does not exist, and a FIFO. skipped must count all three.
    write(folder.path() / "md/cur/1", "Subject: readable\n\n");
    write(folder.path() / "md/cur/2",
          "\x7f"
          "ELF\x02\x01 binary junk");
    std::filesystem::create_symlink(folder.file("md/cur/gone"), folder.path() / "md/cur/3");
    std::filesystem::create_directories(folder.path() / "md/new");
    // Opening a FIFO for reading waits for a writer, and none comes here, so the reader must pass
    // over it rather than open it.
    ASSERT_EQ(::mkfifo(folder.file("md/new/4").c_str(), 0600), 0);
    // Three separators. The first message holds control bytes and the last has nothing after its
    // separator, so both count as skipped. Only the middle one is handed over, without the blank
    // line before the next separator.
    write(folder.path() / "corrupt",
          "From a@b Mon Jan  1 10:00:00 2024\n\x01\x02\x03\n\nFrom c@d Mon Jan  1 10:00:00 2024\n"
          "Subject: fine\n\nok\n\nFrom e@f Mon Jan  1 10:00:00 2024\n");

    const Read maildir = read(folder.file("md"));
    EXPECT_EQ(maildir.messages, std::vector<std::string>{"Subject: readable\n\n"});
    EXPECT_EQ(maildir.result.progress.skipped, 3u);

    const Read mbox = read(folder.file("corrupt"));
    EXPECT_EQ(mbox.messages, std::vector<std::string>{"Subject: fine\n\nok\n"});
    EXPECT_EQ(mbox.result.progress.skipped, 2u);

    // A zero-byte file named on its own is still one message: it is handed over as empty bytes and
    // not skipped.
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

/// An mbox of count messages, every seventh far larger than the others; and its messages.
std::pair<std::string, std::vector<std::string>> numberedMbox(int count) {
    std::string mbox;
    std::vector<std::string> messages;
    for (int i = 0; i < count; ++i) {
        // Messages 3, 10, 17 and so on get a body of 3000 'x' and a newline; the others get a
        // short body such as "body 0\n".
        const std::string body =
            i % 7 == 3 ? std::string(3000, 'x') + "\n" : "body " + std::to_string(i) + "\n";
        // Content-Length is the body's size in bytes, for example 7 for "body 0\n" and 3001 for
        // the long bodies.
        messages.push_back("Subject: " + std::to_string(i) +
                           "\nContent-Length: " + std::to_string(body.size()) + "\n\n" + body);
        // Each message gets its own separator before it and a blank line after it; the expected
        // messages leave that blank line out.
        mbox +=
            "From n" + std::to_string(i) + "@example.org Mon Jan  1 10:00:00 2024\n" + messages.back() + "\n";
    }
    return {mbox, messages};
}

TEST_F(MailboxReaderTest, ReadsAnMboxWindowByWindow) {
    // Larger than the first read (which holds at least 64 KB), so that later windows follow.
    const auto [mbox, messages] = numberedMbox(300);
    write(folder.path() / "inbox", mbox);
    // The windows run from one byte, smaller than any message, to the whole file, and every window
    // size must give the same messages.
    for (const std::size_t window : {std::size_t{1}, std::size_t{700}, std::size_t{5000}, mbox.size()}) {
        SCOPED_TRACE(window);
        MailboxReader windowed{exists, finder, opener, window};
        std::vector<std::string> got;
        std::uint64_t lastDone = 0;
        const auto result = windowed.read(
            folder.file("inbox"),
            [&](io::filesystem::Bytes&& message) { got.emplace_back(message.begin(), message.end()); },
            [&](const MailboxReader::Progress& progress) {
                EXPECT_GE(progress.bytesDone, lastDone);
                lastDone = progress.bytesDone;
                return true;
            });
        EXPECT_TRUE(got == messages);  // (thousands of bytes: not printed)
        EXPECT_EQ(got.size(), messages.size());
        EXPECT_EQ(result.progress.skipped, 0u);
        EXPECT_EQ(result.progress.bytesDone, mbox.size());
    }
}

TEST_F(MailboxReaderTest, AnMboxCutShortOrExtendedWhileReadEndsCleanly) {
    // Larger than the first read (which holds at least 64 KB), so that the change falls between reads.
    const auto [mbox, messages] = numberedMbox(300);
    const std::string path = folder.file("inbox");
    // The offset of message 200's separator: a file cut here holds messages 0 to 199 whole.
    const std::size_t cut = mbox.find("From n200@");
    ASSERT_GT(cut, std::size_t{64} << 10);
    // Cutting at cut - 3 removes the last 3 bytes before message 200's separator. Message 199 has
    // a long body (199 mod 7 is 3), so it loses its last 'x', its newline and the trailing blank
    // line. Messages 0 to 198 stay whole and 199 arrives cut short.
    const struct {
        const char* name;
        std::function<void()> change;  // done after the first message
        std::size_t whole;             // messages handed over whole
        bool shortOne;                 // and one more, cut short
    } cases[] = {
        {"cut short at a separator", [&] { std::filesystem::resize_file(path, cut); }, 200, false},
        {"cut inside a message", [&] { std::filesystem::resize_file(path, cut - 3); }, 199, true},
        {"cut to nothing: what was read is used", [&] { std::filesystem::resize_file(path, 0); }, 0, true},
        {"extended: what was added is not read", [&] { std::ofstream(path, std::ios::app) << mbox; }, 300,
         false},
        {"replaced: the opened file is read to its end",
         [&] {
             // The path's content is replaced, but the reader keeps reading the file it opened,
             // which still holds all 300 messages.
             std::filesystem::remove(path);
             write(path, mbox.substr(0, cut));
         },
         300, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(path, mbox);
        MailboxReader windowed{exists, finder, opener, 1000};
        std::vector<std::string> got;
        const auto result = windowed.read(
            path, [&](io::filesystem::Bytes&& message) { got.emplace_back(message.begin(), message.end()); },
            [&](const MailboxReader::Progress& progress) {
                // The change is made once the first message has been handed over.
                if (progress.messages == 1 && got.size() == 1) {
                    c.change();
                }
                return true;
            });
        EXPECT_FALSE(result.cancelled);
        // bytesDone ends at the size the file had when the read began, whether the file was later
        // cut, extended or replaced.
        EXPECT_EQ(result.progress.bytesDone, mbox.size());
        // The first message came before the change, so it is always there, even when the file is
        // cut to nothing.
        ASSERT_GE(got.size(), std::max<std::size_t>(c.whole, 1));
        if (c.whole != 0) {
            ASSERT_EQ(got.size(), c.whole + (c.shortOne ? 1 : 0));
        }
        for (std::size_t i = 0; i < got.size(); ++i) {
            if (i + 1 == got.size() && c.shortOne) {
                EXPECT_LT(got[i].size(), messages[i].size());
                // rfind from position 0 checks that the short message is the start of the
                // original.
                EXPECT_EQ(messages[i].rfind(got[i], 0), 0u) << "not the start of message " << i;
            } else {
                ASSERT_EQ(got[i], messages[i]) << "message " << i;
            }
        }
    }
}

TEST_F(MailboxReaderTest, APathThatCannotBeOpenedRaisesTheFileLayersText) {
    // A missing file and a path below a missing folder must both raise LoadFileException. Its text
    // must start with the file layer's fixed sentence and name the path.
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
