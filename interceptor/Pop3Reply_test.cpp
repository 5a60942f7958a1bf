#include "interceptor/Pop3Reply.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

namespace interceptor {
namespace {

TEST(Pop3ReplyTest, FindsTheTerminatorOnlyWhereItEndsTheReply) {
    struct Case {
        std::string reply;
        std::size_t statusEnd;
        std::size_t expectedEnd;  // npos: not complete yet
    };
    const auto npos = std::string::npos;
    const Case cases[] = {
        {"+OK\r\n.\r\n", 5, 8},                       // empty message: shares the status CR LF
        {"+OK 3 octets\r\nab\r\n.\r\n", 14, 21},      //
        {"+OK\r\n..\r\n.\r\n", 5, 12},                // a stuffed lone dot is not the end
        {"+OK\r\nline\r\n.\r", 5, npos},              // half a terminator
        {"+OK\r\n.\r\n+OK next reply\r\n", 5, 8},     // pipelined data after it
        {"+OK\r\nx\r\n.\r\n", 5, 11},                 //
        {"+OK ends with\r\n.\r\n trailing", 15, 18},  //
        // Servers that end lines with a bare LF, wholly or in part
        {"+OK\n.\n", 4, 6},               // empty message
        {"+OK\nab\n..\nc\n.\n", 4, 14},   // stuffed dot, then the end
        {"+OK\nline\n.", 4, npos},        // half a terminator
        {"+OK\nx\n.\n+OK next\n", 4, 8},  // pipelined data after it
        {"+OK\r\nx\n.\r\n", 5, 10},       // mixed line ends
        {"+OK\nx\n.y\n.\n", 4, 11},       // a line starting with a dot is not the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(pop3::findTerminator(c.reply, c.statusEnd, 0), c.expectedEnd);
    }
}

TEST(Pop3ReplyTest, FindsATerminatorSplitAcrossReads) {
    struct Case {
        std::string reply;
        std::size_t statusEnd;
    };
    const Case cases[] = {{"+OK\r\nbody\r\n.\r\n", 5}, {"+OK\nbody\n.\n", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        // Every way the reply can be cut: the part before the cut was scanned in an earlier call.
        for (std::size_t cut = c.statusEnd; cut < c.reply.size(); ++cut) {
            EXPECT_EQ(pop3::findTerminator(std::string_view(c.reply).substr(0, cut), c.statusEnd, 0),
                      std::string::npos);
            EXPECT_EQ(pop3::findTerminator(c.reply, c.statusEnd, cut), c.reply.size()) << cut;
        }
    }
}

TEST(Pop3ReplyTest, MarksSpamRightAfterTheStatusLine) {
    const std::string reply = "+OK 20 octets\r\n.stuffed: x\r\nSubject: y\r\n\r\nbody\r\n.\r\n";
    EXPECT_EQ(
        pop3::markAsSpam(reply, 15),
        "+OK 20 octets\r\nX-Yarrow-Classification: spam\r\n.stuffed: x\r\nSubject: y\r\n\r\nbody\r\n.\r\n");
    EXPECT_EQ(pop3::markAsSpam("+OK\r\n.\r\n", 5), "+OK\r\nX-Yarrow-Classification: spam\r\n.\r\n");
    // A server that ends lines with a bare LF gets the header in its own line ending.
    EXPECT_EQ(pop3::markAsSpam("+OK 3\nSubject: y\n\nb\n.\n", 6),
              "+OK 3\nX-Yarrow-Classification: spam\nSubject: y\n\nb\n.\n");
}

TEST(Pop3ReplyTest, GivesBareLineFeedsTheCarriageReturnTheApplicationExpects) {
    const std::tuple<std::string, bool, std::string> cases[] = {
        {"+OK\r\nS: x\r\n\r\nb\r\n.\r\n", false, "+OK\r\nS: x\r\n\r\nb\r\n.\r\n"},
        {"+OK\nS: x\n\nb\n..\n.\n", true, "+OK\r\nS: x\r\n\r\nb\r\n..\r\n.\r\n"},
        {"+OK\r\nmixed\nlines\r\n.\n", true, "+OK\r\nmixed\r\nlines\r\n.\r\n"},
        {"\nstarts bare", true, "\r\nstarts bare"},
        {"", false, ""},
    };
    for (const auto& [bytes, bare, crLf] : cases) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(pop3::hasBareLineFeed(bytes), bare);
        EXPECT_EQ(pop3::withCrLf(bytes), crLf);
    }
}

TEST(Pop3ReplyTest, KnowsWhichCommandsAnswerWithSeveralLines) {
    const std::pair<const char*, bool> cases[] = {
        {"RETR 1\r\n", true}, {"retr 1\r\n", true},  {"TOP 1 0\r\n", true}, {"CAPA\r\n", true},
        {"LIST\r\n", true},   {"LIST 2\r\n", false}, {"UIDL\r\n", true},    {"UIDL 2\r\n", false},
        {"STAT\r\n", false},  {"DELE 1\r\n", false}, {"NOOP\r\n", false},   {"LIST \r\n", true},
    };
    for (const auto& [command, multiLine] : cases) {
        SCOPED_TRACE(command);
        EXPECT_EQ(pop3::hasMultiLineReply(command), multiLine);
    }
}

}  // namespace
}  // namespace interceptor
