#include "interceptor/Pop3Reply.h"

#include <gtest/gtest.h>

#include <string>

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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(pop3::findTerminator(c.reply, c.statusEnd, 0), c.expectedEnd);
    }
}

TEST(Pop3ReplyTest, FindsATerminatorSplitAcrossReads) {
    const std::string reply = "+OK\r\nbody\r\n.\r\n";
    // The caller scanned the first 11 bytes ("+OK\r\nbody\r\n") before the rest arrived.
    EXPECT_EQ(pop3::findTerminator(reply, 5, 11), reply.size());
    EXPECT_EQ(pop3::findTerminator(std::string_view(reply).substr(0, 13), 5, 11), std::string::npos);
}

TEST(Pop3ReplyTest, MarksSpamRightAfterTheStatusLine) {
    const std::string reply = "+OK 20 octets\r\n.stuffed: x\r\nSubject: y\r\n\r\nbody\r\n.\r\n";
    EXPECT_EQ(
        pop3::markAsSpam(reply, 15),
        "+OK 20 octets\r\nX-Yarrow-Classification: spam\r\n.stuffed: x\r\nSubject: y\r\n\r\nbody\r\n.\r\n");
    EXPECT_EQ(pop3::markAsSpam("+OK\r\n.\r\n", 5), "+OK\r\nX-Yarrow-Classification: spam\r\n.\r\n");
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
