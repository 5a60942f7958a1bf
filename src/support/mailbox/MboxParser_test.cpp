/*
 * Checks that MboxParser splits mbox bytes into the expected messages, skipped stretches and
 * deleted counts, both in one pass and when read in windows of every size. The helpers split and
 * splitInWindows run the parser the two ways and gather the same Split record, so the tests can
 * compare them directly. Other tests give the parser a single window with a set number of
 * following bytes and check where it stops and whether it wants more. The last tests cover the
 * static probes and the reuse of the caller's message buffer.
 */
#include "support/mailbox/MboxParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace util::mailbox {
namespace {

// Everything one parse yields: the messages in order and the two counters the parser keeps.
struct Split {
    std::vector<std::string> messages;
    std::uint64_t skipped = 0;
    std::uint64_t deleted = 0;
};

// Parses the bytes as a whole file (following is 0), so the parser must consume every byte and
// never ask for more.
Split split(std::string_view bytes) {
    MboxParser parser(bytes);
    Split result;
    io::filesystem::Bytes message;
    while (parser.next(message)) {
        result.messages.emplace_back(message.begin(), message.end());
    }
    EXPECT_EQ(parser.position(), bytes.size());
    result.skipped = parser.skipped();
    result.deleted = parser.deleted();
    return result;
}

/// The bytes parsed as a reader of the file does: a window of `window` bytes at a time, the unfinished
/// message carried to the front of the next, the window doubled when one message fills it.
Split splitInWindows(std::string_view bytes, std::size_t window) {
    Split result;
    std::size_t offset = 0;
    // The first window is capped at the file's size; the bytes left after it are passed as
    // following, so the parser knows whether the window ends the file.
    std::size_t size = std::min(window, bytes.size());
    io::filesystem::Bytes message;
    for (;;) {
        MboxParser parser(bytes.substr(offset, size), bytes.size() - offset - size);
        while (parser.next(message)) {
            result.messages.emplace_back(message.begin(), message.end());
        }
        result.skipped += parser.skipped();
        result.deleted += parser.deleted();
        // Without wantsMore this window reached the end of the file, so offset plus position must
        // land exactly on the file's end.
        if (!parser.wantsMore()) {
            EXPECT_EQ(offset + parser.position(), bytes.size());
            return result;
        }
        // next() clears the buffer before it stops for more bytes, so a cut message leaves nothing
        // behind.
        EXPECT_TRUE(message.empty());
        const auto consumed = static_cast<std::size_t>(parser.position());
        offset += consumed;
        // If nothing was consumed, one message fills the window and it is doubled; otherwise the
        // next window starts at the cut message with the base size again. With window 10 and a
        // 25-byte first message, sizes run 10, 20, 40 (capped at what is left).
        size = std::min(consumed == 0 ? size * 2 : window, bytes.size() - offset);
    }
}

// deleted defaults to 0, so only cases that involve Thunderbird's flag give it.
struct Case {
    const char* name;
    std::string mbox;
    std::vector<std::string> messages;
    std::uint64_t skipped;
    std::uint64_t deleted = 0;
};

// Both lines have a sender and then a date with a time, so each counts as a separator.
const std::string kFrom1 = "From alice@example.org Mon Jan  1 10:00:00 2024\n";
const std::string kFrom2 = "From MAILER-DAEMON Tue Jan  2 11:30:00 2024\n";

TEST(MboxParserTest, SplitsMessages) {
    using namespace std::string_literals;
    // Worked numbers: in the first Content-Length case the body "x\n", "\n", "From b Mon 10:00
    // 2024\n" is 2 + 1 + 22 = 25 bytes and ends just before the empty line and kFrom2; "x\n" is 2
    // bytes to the end of the file; "body\n" is 5, so a length of 3 leads nowhere. Status 0009 and
    // 8 both have bit 0x0008 set, 0001 does not.
    const std::vector<Case> cases = {
        {"two messages",
         kFrom1 + "Subject: a\n\nbody a\n\n" + kFrom2 + "Subject: b\n\nbody b\n\n",
         {"Subject: a\n\nbody a\n", "Subject: b\n\nbody b\n"},
         0},
        {"quoted From lines lose one >",
         kFrom1 + "Subject: q\n\n>From here\n>>From there\n> From not\nFrom me to you\n\n",
         {"Subject: q\n\nFrom here\n>From there\n> From not\nFrom me to you\n"},
         0},
        {"From line in a body without a date does not split",
         kFrom1 + "Subject: a\n\nhello\n\nFrom the desk of the editor\nbye\n\n",
         {"Subject: a\n\nhello\n\nFrom the desk of the editor\nbye\n"},
         0},
        {"CRLF line ends",
         "From a@b Mon Jan  1 10:00:00 2024\r\nSubject: a\r\n\r\nx\r\n\r\n"
         "From c@d Mon Jan  1 10:00:01 2024\r\nSubject: b\r\n\r\n>From y\r\n\r\n",
         {"Subject: a\r\n\r\nx\r\n", "Subject: b\r\n\r\nFrom y\r\n"},
         0},
        {"missing final newline", kFrom1 + "Subject: a\n\nlast line", {"Subject: a\n\nlast line"}, 0},
        {"no empty line before the separator, header after it",
         kFrom1 + "Subject: a\n\nx\n" + kFrom2 + "Subject: b\n\ny\n",
         {"Subject: a\n\nx\n", "Subject: b\n\ny\n"},
         0},
        {"empty file", "", {}, 0},
        {"separator only", kFrom1, {}, 1},
        {"empty message between two", kFrom1 + "\n" + kFrom2 + "Subject: b\n\ny\n", {"Subject: b\n\ny\n"}, 1},
        {"binary junk after a separator is skipped",
         kFrom1 + "\x01\x02\xff\0junk\n\n"s + kFrom2 + "Subject: b\n\ny\n",
         {"Subject: b\n\ny\n"},
         1},
        {"junk before the first separator is skipped",
         "garbage\x80\n\n" + kFrom2 + "Subject: b\n\ny\n",
         {"Subject: b\n\ny\n"},
         1},
        {"truncated in the last message keeps what is there",
         kFrom1 + "Subject: a\n\nx\n\n" + kFrom2 + "Subject: b\n\nhalf a li",
         {"Subject: a\n\nx\n", "Subject: b\n\nhalf a li"},
         0},
        {"truncated after the last separator",
         kFrom1 + "Subject: a\n\nx\n\n" + kFrom2,
         {"Subject: a\n\nx\n"},
         1},
        {"binary body bytes pass unchanged",
         kFrom1 + "Subject: z\n\n\0\xff\r\x7f\n\n"s,
         {"Subject: z\n\n\0\xff\r\x7f\n"s},
         0},
        {"Content-Length that leads to the next separator keeps an unquoted From line",
         kFrom1 + "Subject: a\nContent-Length: 25\n\nx\n\nFrom b Mon 10:00 2024\n\n" + kFrom2 +
             "Subject: b\n\ny\n",
         {"Subject: a\nContent-Length: 25\n\nx\n\nFrom b Mon 10:00 2024\n", "Subject: b\n\ny\n"},
         0},
        {"Content-Length that leads to the end of the file",
         kFrom1 + "Subject: a\ncontent-length:   2\n\nx\n",
         {"Subject: a\ncontent-length:   2\n\nx\n"},
         0},
        {"Content-Length that leads nowhere is ignored",
         kFrom1 + "Subject: a\nContent-Length: 3\n\nbody\n\n" + kFrom2 + "Subject: b\n\ny\n",
         {"Subject: a\nContent-Length: 3\n\nbody\n", "Subject: b\n\ny\n"},
         0},
        {"Content-Length past the end is ignored",
         kFrom1 + "Subject: a\nContent-Length: 99999999999999999999999\n\nbody\n",
         {"Subject: a\nContent-Length: 99999999999999999999999\n\nbody\n"},
         0},
        {"messages Thunderbird deleted but kept until compacting are left out",
         kFrom1 + "X-Mozilla-Status: 0009\nSubject: gone\n\nx\n\n" + kFrom2 +
             "X-Mozilla-Status: 0001\nSubject: kept\n\ny\n\n" + kFrom1 +
             "Subject: gone too\nx-mozilla-status:  8\nContent-Length: 2\n\nz\n",
         {"X-Mozilla-Status: 0001\nSubject: kept\n\ny\n"},
         0,
         2},
        {"the flag counts in the header block only",
         kFrom1 + "Subject: a\n\nX-Mozilla-Status: 0008\n",
         {"Subject: a\n\nX-Mozilla-Status: 0008\n"},
         0,
         0},
    };
    // Each case is checked once as a whole file and then at every window size from 1 byte to the
    // whole file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Split result = split(c.mbox);
        EXPECT_EQ(result.messages, c.messages);
        EXPECT_EQ(result.skipped, c.skipped);
        EXPECT_EQ(result.deleted, c.deleted);
        // Read in windows of any size, the file splits the same way.
        for (std::size_t window = 1; window <= c.mbox.size(); ++window) {
            SCOPED_TRACE(window);
            const Split windowed = splitInWindows(c.mbox, window);
            ASSERT_EQ(windowed.messages, c.messages);
            ASSERT_EQ(windowed.skipped, c.skipped);
            ASSERT_EQ(windowed.deleted, c.deleted);
        }
    }
}

// Each case runs one parser over one window, with following telling how much of the file lies
// beyond it.
TEST(MboxParserTest, StopsWhereTheWindowCutsAMessage) {
    const std::string first = kFrom1 + "Subject: a\n\nx\n\n";
    const std::string crlf = "From a@b Mon Jan  1 10:00:00 2024\r\nSubject: a\r\n\r\nx\r\n\r\n";
    const std::string longer = kFrom1 + "Subject: long\n\n" + std::string(200, 'y') + "\n\n";
    const std::string lengthy = kFrom1 + "Subject: c\nContent-Length: 500\n\nx\n\n";
    const std::string two = first + kFrom2 + "Subject: b\n\ny";
    const std::string counted = kFrom1 + "Subject: c\nContent-Length: 25\n\nx\n\nFrom b Mon 10:00 2024\n\n";
    // A following of 0 marks the last window, where a cut line is taken as it stands instead of
    // waiting for more.
    const struct {
        const char* name;
        std::string window;  // the bytes the parser is given
        std::uint64_t following;
        std::vector<std::string> messages;
        std::uint64_t position;  // where the parser stopped
        bool wantsMore;
    } cases[] = {
        {"window ends right after From: the message before may go on", first + "From ", 100, {}, 0, true},
        {"window ends right after From of the separator after the message given",
         first + kFrom2 + "Subject: b\n\nFrom ",
         100,
         {"Subject: a\n\nx\n"},
         first.size(),
         true},
        {"the same at the end of the file: a stray line",
         first + "From ",
         0,
         {"Subject: a\n\nx\n\nFrom "},
         first.size() + 5,
         false},
        {"separator line split across windows", first + kFrom2.substr(0, 20), 100, {}, 0, true},
        {"CR LF split between CR and LF", crlf.substr(0, crlf.size() - 1), 1, {}, 0, true},
        {"message larger than the window", longer.substr(0, 100), longer.size() - 100, {}, 0, true},
        {"window ends inside the header block", kFrom1 + "Subject: a\nTo: b", 100, {}, 0, true},
        {"Content-Length reaches past the window", counted.substr(0, 80), counted.size() - 80, {}, 0, true},
        {"Content-Length past the end of the file is ignored at once",
         lengthy + kFrom2 + "Subject: d\n\n",
         10,
         {"Subject: c\nContent-Length: 500\n\nx\n"},
         lengthy.size(),
         true},
        {"Content-Length landing on the window's end is not the end of the file",
         kFrom1 + "Subject: c\nContent-Length: 2\n\nx\n",
         100,
         {},
         0,
         true},
        {"the last window ends the file",
         two,
         0,
         {"Subject: a\n\nx\n", "Subject: b\n\ny"},
         two.size(),
         false},
    };
    // Unlike splitInWindows, no later window is parsed; the test stops at the point where the
    // parser hands back control.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MboxParser parser(c.window, c.following);
        std::vector<std::string> messages;
        io::filesystem::Bytes message;
        while (parser.next(message)) {
            messages.emplace_back(message.begin(), message.end());
        }
        EXPECT_EQ(messages, c.messages);
        // When the first message is cut, position stays 0; otherwise it sits right after the last
        // message handed over, including its trailing empty line.
        EXPECT_EQ(parser.position(), c.position);
        EXPECT_EQ(parser.wantsMore(), c.wantsMore);
    }
}

// A separator needs "From " followed by an envelope with a date; "From: " is a header field and
// "From alice" has no date.
TEST(MboxParserTest, TellsMailboxesFromMessages) {
    EXPECT_TRUE(MboxParser::looksLikeMbox(kFrom1 + "Subject: a\n"));
    EXPECT_TRUE(MboxParser::looksLikeMbox("From - Sat Jan 03 10:00:00 2009\r\n"));
    EXPECT_FALSE(MboxParser::looksLikeMbox("From: alice@example.org\n"));
    EXPECT_FALSE(MboxParser::looksLikeMbox("From alice\n"));
    EXPECT_FALSE(MboxParser::looksLikeMbox(""));

    // A message must open with a named header field at the first byte; an empty name or a leading
    // empty line fails, and a field with no value still passes.
    EXPECT_TRUE(MboxParser::looksLikeMessage("Return-Path: <a@b>\n"));
    EXPECT_TRUE(MboxParser::looksLikeMessage("X-Empty:"));
    EXPECT_FALSE(MboxParser::looksLikeMessage("// <!-- <mdb:mork:z v=\"1.4\"/> -->\n"));
    EXPECT_FALSE(MboxParser::looksLikeMessage(": no name\n"));
    EXPECT_FALSE(MboxParser::looksLikeMessage("\nSubject: late\n"));
    EXPECT_FALSE(MboxParser::looksLikeMessage(""));
}

// The same buffer is passed to every call so that its clearing and reuse can be seen.
TEST(MboxParserTest, ReusesTheMessageBufferAndReportsPosition) {
    const std::string mbox = kFrom1 + "Subject: a\n\nx\n\n" + kFrom2 + "Subject: b\n\ny\n";
    MboxParser parser(mbox);
    io::filesystem::Bytes message;
    ASSERT_TRUE(parser.next(message));
    // The first message consumes "Subject: a\n" (11) + "\n" (1) + "x\n" (2) + the empty line
    // before the next separator (1) = 15 bytes beyond kFrom1.
    EXPECT_EQ(parser.position(), kFrom1.size() + 15);
    ASSERT_TRUE(parser.next(message));
    EXPECT_EQ(std::string(message.begin(), message.end()), "Subject: b\n\ny\n");
    // At the end of the bytes next() returns false and still clears the buffer, so no earlier
    // message is left in it.
    EXPECT_FALSE(parser.next(message));
    EXPECT_TRUE(message.empty());
}

}  // namespace
}  // namespace util::mailbox
