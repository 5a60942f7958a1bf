#include "support/mailbox/MboxParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace util::mailbox {
namespace {

struct Split {
    std::vector<std::string> messages;
    std::uint64_t skipped = 0;
};

Split split(std::string_view bytes) {
    MboxParser parser(bytes);
    Split result;
    io::filesystem::Bytes message;
    while (parser.next(message)) {
        result.messages.emplace_back(message.begin(), message.end());
    }
    EXPECT_EQ(parser.position(), bytes.size());
    result.skipped = parser.skipped();
    return result;
}

struct Case {
    const char* name;
    std::string mbox;
    std::vector<std::string> messages;
    std::uint64_t skipped;
};

const std::string kFrom1 = "From alice@example.org Mon Jan  1 10:00:00 2024\n";
const std::string kFrom2 = "From MAILER-DAEMON Tue Jan  2 11:30:00 2024\n";

TEST(MboxParserTest, SplitsMessages) {
    using namespace std::string_literals;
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Split result = split(c.mbox);
        EXPECT_EQ(result.messages, c.messages);
        EXPECT_EQ(result.skipped, c.skipped);
    }
}

TEST(MboxParserTest, TellsMailboxesFromMessages) {
    EXPECT_TRUE(MboxParser::looksLikeMbox(kFrom1 + "Subject: a\n"));
    EXPECT_TRUE(MboxParser::looksLikeMbox("From - Sat Jan 03 10:00:00 2009\r\n"));
    EXPECT_FALSE(MboxParser::looksLikeMbox("From: alice@example.org\n"));
    EXPECT_FALSE(MboxParser::looksLikeMbox("From alice\n"));
    EXPECT_FALSE(MboxParser::looksLikeMbox(""));

    EXPECT_TRUE(MboxParser::looksLikeMessage("Return-Path: <a@b>\n"));
    EXPECT_TRUE(MboxParser::looksLikeMessage("X-Empty:"));
    EXPECT_FALSE(MboxParser::looksLikeMessage("// <!-- <mdb:mork:z v=\"1.4\"/> -->\n"));
    EXPECT_FALSE(MboxParser::looksLikeMessage(": no name\n"));
    EXPECT_FALSE(MboxParser::looksLikeMessage("\nSubject: late\n"));
    EXPECT_FALSE(MboxParser::looksLikeMessage(""));
}

TEST(MboxParserTest, ReusesTheMessageBufferAndReportsPosition) {
    const std::string mbox = kFrom1 + "Subject: a\n\nx\n\n" + kFrom2 + "Subject: b\n\ny\n";
    MboxParser parser(mbox);
    io::filesystem::Bytes message;
    ASSERT_TRUE(parser.next(message));
    EXPECT_EQ(parser.position(), kFrom1.size() + 15);
    ASSERT_TRUE(parser.next(message));
    EXPECT_EQ(std::string(message.begin(), message.end()), "Subject: b\n\ny\n");
    EXPECT_FALSE(parser.next(message));
    EXPECT_TRUE(message.empty());
}

}  // namespace
}  // namespace util::mailbox
