/*
 * Drives HookedSocket with a FakeReader that serves queued pieces of server bytes and a FakeOutlet
 * that records deliveries and marks spam. readAll() reads until the reader returns EAGAIN or end
 * of stream, which shows exactly what the program would get. Each test scripts one conversation,
 * alternating send() for the client's commands with reader.pieces for the server's bytes. A
 * non-blocking socketpair, or descriptor -1 whose fcntl fails, makes _waitReadable() return at
 * once, so no test waits for kStallMs.
 */
#include "interceptor/hook/HookedSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <string>
#include <vector>

#include "interceptor/Pop3Reply.h"
#include "interceptor/hook/RealCalls.h"

namespace interceptor::hook {

// The hook's own definition lives with the interposed calls, so the tests supply this one as a
// plain poll.
int realPoll(pollfd* fds, nfds_t count, int timeoutMs) {
    return ::poll(fds, count, timeoutMs);
}

namespace {

using Level = HookedSocket::Level;

// Marks retrievals that hold "SPAM"; keeps what it was given and told.
class FakeOutlet : public HookedSocket::Outlet {
  public:
    // Records each delivery as "server: reply". Only replies containing "SPAM" come back changed,
    // which lets tests tell delivered-and-marked from passed-through.
    std::string deliver(const std::string& server, std::string reply, std::size_t statusEnd) override {
        delivered.push_back(server + ": " + reply);
        return reply.find("SPAM") != std::string::npos ? pop3::markAsSpam(reply, statusEnd) : reply;
    }
    void report(const std::string& text) override { reports.push_back(text); }
    std::vector<std::string> delivered;
    std::vector<std::string> reports;
};

// The bytes a level would read, piece by piece; EAGAIN when none are queued (a non-blocking socket).
class FakeReader : public Reader {
  public:
    // A peek copies from the front piece without consuming it. An empty queue returns 0 once ended
    // is set and EAGAIN before that.
    ssize_t read(char* buffer, std::size_t size, bool peek) override {
        if (pieces.empty()) {
            if (ended) {
                return 0;
            }
            errno = EAGAIN;
            return -1;
        }
        auto& piece = pieces.front();
        const auto count = std::min(size, piece.size());
        piece.copy(buffer, count);
        if (!peek) {
            piece.erase(0, count);
            if (piece.empty()) {
                pieces.pop_front();
            }
        }
        return static_cast<ssize_t>(count);
    }
    bool buffered() override { return false; }
    std::deque<std::string> pieces;
    bool ended = false;
};

class HookedSocketTest : public ::testing::Test {
  protected:
    // The descriptor is non-blocking, so a held reply with nothing queued returns EAGAIN instead
    // of polling. 1 << 20 caps held bytes at 1 MiB, far above any reply here.
    HookedSocketTest() {
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, _pair);
        socket = std::make_unique<HookedSocket>(_pair[0], "pop.example.com port 995", 1 << 20, outlet);
    }
    ~HookedSocketTest() override {
        ::close(_pair[0]);
        ::close(_pair[1]);
    }
    // Reads through the socket at `level` until the reader has nothing more; what the program got.
    std::string readAll(Level level, std::size_t size = 5) {
        std::string got;
        std::string buffer(size, '\0');
        for (;;) {
            const auto count = socket->read(level, reader, buffer.data(), buffer.size(), false);
            if (count <= 0) {
                return got;
            }
            got.append(buffer, 0, static_cast<std::size_t>(count));
        }
    }
    void send(Level level, const std::string& bytes) { socket->sent(level, bytes); }

    FakeOutlet outlet;
    FakeReader reader;
    std::unique_ptr<HookedSocket> socket;
    const std::string spam = "+OK\r\nSubject: SPAM\r\n\r\nbuy\r\n.\r\n";
    // The expected result of marking spam: one header line inserted right after the status line.
    const std::string marked = "+OK\r\nX-Yarrow-Classification: spam\r\nSubject: SPAM\r\n\r\nbuy\r\n.\r\n";

  private:
    int _pair[2] = {-1, -1};
};

TEST_F(HookedSocketTest, PlainPop3IsFollowedAtTheSocket) {
    reader.pieces = {"+OK ready\r\n"};
    EXPECT_EQ(readAll(Level::kSocket), "+OK ready\r\n");
    EXPECT_TRUE(socket->follows(Level::kSocket));
    EXPECT_FALSE(socket->follows(Level::kTls));
    send(Level::kSocket, "RETR 1\r\n");
    // The 9-byte cut ("+OK\r\nSubj") splits the reply across two pieces, so the conversation has
    // to hold it until the second arrives.
    reader.pieces = {spam.substr(0, 9), spam.substr(9)};
    EXPECT_EQ(readAll(Level::kSocket), marked);
    EXPECT_EQ(outlet.delivered, std::vector<std::string>{"pop.example.com port 995: " + spam});
}

TEST_F(HookedSocketTest, AHeldReplyIsWaitedForWithoutBlockingAndPeekedAsItIsRead) {
    reader.pieces = {"+OK ready\r\n"};
    readAll(Level::kSocket);
    send(Level::kSocket, "RETR 1\r\n");
    // Only the first 12 bytes arrive. The held reply makes the read return -1 with EAGAIN, and
    // ready() stays 0, so nothing is shown to poll yet.
    reader.pieces = {spam.substr(0, 12)};
    char buffer[64];
    errno = 0;
    EXPECT_EQ(socket->read(Level::kSocket, reader, buffer, sizeof buffer, false), -1);
    EXPECT_EQ(errno, EAGAIN) << "a non-blocking program is told to wait, not blocked";
    EXPECT_EQ(socket->ready(), 0U);
    reader.pieces = {spam.substr(12)};
    // The peek takes the waiting loop, reads the rest, completes the reply and returns its first
    // 10 marked bytes without consuming any.
    const auto peeked = socket->read(Level::kSocket, reader, buffer, 10, true);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(peeked)), marked.substr(0, 10));
    EXPECT_EQ(socket->ready(), marked.size()) << "held bytes are what poll and SSL_pending report";
    EXPECT_EQ(readAll(Level::kSocket, 7), marked);
    EXPECT_EQ(socket->ready(), 0U);
}

TEST_F(HookedSocketTest, ImplicitTlsIsFollowedThroughTheLibrarysPlaintext) {
    struct Case {
        const char* name;
        bool clientFirst;  // the client's ClientHello goes out before anything is read
    };
    for (const Case c :
         {Case{"the client speaks first", true}, Case{"the server's first bytes are no +OK", false}}) {
        SCOPED_TRACE(c.name);
        // Descriptor -1 makes fcntl fail, so _waitReadable() reports readable and the reader
        // decides.
        socket = std::make_unique<HookedSocket>(-1, "pop.example.com port 995", 1 << 20, outlet);
        outlet.delivered.clear();
        if (c.clientFirst) {
            send(Level::kSocket, std::string("\x16\x03\x01", 3));
        } else {
            // A TLS record's first byte differs from '+', so the socket level hands over to TLS.
            // The raw bytes still reach the program.
            reader.pieces = {std::string("\x16\x03\x03\x00\x7a", 5)};
            readAll(Level::kSocket);
        }
        EXPECT_FALSE(socket->follows(Level::kSocket));
        EXPECT_TRUE(socket->follows(Level::kTls));
        reader.pieces = {"+OK hello\r\n"};
        EXPECT_EQ(readAll(Level::kTls), "+OK hello\r\n");
        send(Level::kTls, "RETR 1\r\n");
        reader.pieces = {spam};
        EXPECT_EQ(readAll(Level::kTls), marked);
        EXPECT_EQ(outlet.delivered.size(), 1U);
    }
}

TEST_F(HookedSocketTest, AcceptedStlsMovesTheConversationIntoTls) {
    reader.pieces = {"+OK ready\r\n"};
    readAll(Level::kSocket);
    send(Level::kSocket, "STLS\r\n");
    reader.pieces = {"+OK begin TLS\r\n"};
    EXPECT_EQ(readAll(Level::kSocket), "+OK begin TLS\r\n");
    EXPECT_FALSE(socket->follows(Level::kSocket)) << "the handshake's bytes pass untouched";
    ASSERT_TRUE(socket->follows(Level::kTls));
    // No greeting inside TLS: the first reply is the first command's.
    send(Level::kTls, "CAPA\r\nRETR 1\r\n");
    reader.pieces = {"+OK\r\nTOP\r\n.\r\n" + spam};
    EXPECT_EQ(readAll(Level::kTls), "+OK\r\nTOP\r\n.\r\n" + marked);
}

TEST_F(HookedSocketTest, WhatIsNoPop3IsLeftAlone) {
    socket = std::make_unique<HookedSocket>(-1, "www.example.com port 995", 1 << 20, outlet);
    send(Level::kSocket, std::string("\x16\x03\x01", 3));
    // "HTTP" fails the greeting check inside TLS, so following stops silently. Later
    // retrieval-like bytes pass unchanged and nothing is delivered.
    reader.pieces = {"HTTP/1.1 200 OK\r\n\r\n"};
    EXPECT_EQ(readAll(Level::kTls), "HTTP/1.1 200 OK\r\n\r\n");
    EXPECT_FALSE(socket->follows(Level::kTls));
    EXPECT_FALSE(socket->follows(Level::kSocket));
    send(Level::kTls, "RETR 1\r\n");
    reader.pieces = {spam};
    EXPECT_EQ(readAll(Level::kTls), spam);
    EXPECT_TRUE(outlet.delivered.empty());
}

TEST_F(HookedSocketTest, AServerThatClosesMidReplyLeavesTheProgramWhatCame) {
    reader.pieces = {"+OK ready\r\n"};
    readAll(Level::kSocket);
    send(Level::kSocket, "RETR 1\r\n");
    reader.pieces = {"+OK\r\nSubject: half"};
    reader.ended = true;
    // The end of stream releases the half reply unchanged; it is never delivered because it was
    // never whole.
    EXPECT_EQ(readAll(Level::kSocket), "+OK\r\nSubject: half");
    EXPECT_TRUE(outlet.delivered.empty());
}

}  // namespace
}  // namespace interceptor::hook
