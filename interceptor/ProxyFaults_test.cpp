// The proxy against servers that bend or break the rules: bare-LF line ends, connections that break or
// stall mid-reply, replies without an end. Nothing may reach the e-mail program that looks like a whole
// message when it is not, and every session that ends other than by the client's QUIT leaves its reason
// in the log.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "interceptor/testing/ProxyFixture.h"

namespace interceptor {
namespace {

using ::testing::HasSubstr;
using testing::Peer;
using testing::ScriptedServer;

class ProxyFaultsTest : public testing::ProxyFixture {
  protected:
    // The peer as the proxy's log lines name it, so an expectation can pick out this server's
    // session.
    std::string where(const ScriptedServer& upstream) const {
        return "127.0.0.1 port " + std::to_string(upstream.port());
    }
};

TEST_F(ProxyFaultsTest, ServesABareLineFeedServerAsItSpeaks) {
    const std::string spam = "+OK 30 octets\nSubject: buy\n\n..dotted\nbody\n.\n";
    const std::string good = "+OK\nSubject: hi\n\nline\n.\n";
    // Every reply here ends its lines with a bare LF, status lines included.
    ScriptedServer upstream(std::map<std::string, std::string>{{"CAPA", "+OK\nUSER\nSASL PLAIN\nUIDL\n.\n"},
                                                               {"USER alice", "+OK user\n"},
                                                               {"PASS secret", "+OK logged in\n"},
                                                               {"LIST", "+OK\n1 30\n2 20\n.\n"},
                                                               {"RETR 1", spam},
                                                               {"RETR 2", good},
                                                               {"QUIT", "+OK bye\n"}},
                            "+OK bare server\n");
    startProxy();
    Peer client(Peer::connectTo(server.port()));
    client.readLine();
    // With answer 2 the retrieval that follows comes back marked as spam; after answer 1, the
    // second retrieval comes back untouched.
    application.answer = 2;
    // The user name carries the upstream address and port before the account, separated by colons;
    // the client itself still speaks CR LF.
    client.send("USER 127.0.0.1:" + std::to_string(upstream.port()) + ":alice\r\nPASS secret\r\n");
    EXPECT_EQ(client.readUntil("\n"), "+OK user\n");
    EXPECT_EQ(client.readUntil("\n"), "+OK logged in\n");
    client.send("CAPA\r\nLIST\r\nRETR 1\r\n");
    // The client gets the capability list without its SASL PLAIN line, still in bare LF.
    EXPECT_EQ(client.readUntil("\n.\n"), "+OK\nUSER\nUIDL\n.\n");
    EXPECT_EQ(client.readUntil("\n.\n"), "+OK\n1 30\n2 20\n.\n");
    // The mark in the server's own line ending; everything else as the server sent it.
    EXPECT_EQ(client.readUntil("\n.\n"),
              "+OK 30 octets\nX-Yarrow-Classification: spam\nSubject: buy\n\n..dotted\nbody\n.\n");
    application.answer = 1;
    client.send("RETR 2\r\nQUIT\r\n");
    EXPECT_EQ(client.readUntil("\n.\n"), good);
    EXPECT_EQ(client.readUntil("\n"), "+OK bye\n");

    // The application reads retrievals with CR LF.
    const auto frames = application.frames();
    ASSERT_EQ(frames.size(), 2u);
    // Past its first 12 bytes, each frame holds the retrieval as the server sent it, without the
    // mark and with every line end made CR LF.
    EXPECT_EQ(frames[0].substr(12), "+OK 30 octets\r\nSubject: buy\r\n\r\n..dotted\r\nbody\r\n.\r\n");
    EXPECT_EQ(frames[1].substr(12), "+OK\r\nSubject: hi\r\n\r\nline\r\n.\r\n");
    // Sessions that end with the client's QUIT leave nothing in the log.
    EXPECT_EQ(logText(), "");
}

TEST_F(ProxyFaultsTest, AServerThatBreaksOffAReplyEndsTheSessionWithItsReasonLogged) {
    // The CLOSE: or HANG: prefix has the scripted server close or stall after sending the rest;
    // the byte counts are the reply's lengths: 15 status + 14 header + 2 blank + 9 body gives 40,
    // and 4 + 13 + 1 + 4 gives 22 with bare LF.
    const struct {
        const char* name;
        std::string reply;   // the server's answer to RETR 1
        std::string logged;  // in the log line
    } cases[] = {
        {"closed mid-message", "CLOSE:+OK 90 octets\r\nSubject: cut\r\n\r\nhalf a bo",
         "the server closed the connection while the reply to RETR 1 was on its way (40 bytes of it had "
         "arrived)"},
        {"closed mid-message, bare LF", "CLOSE:+OK\nSubject: cut\n\nhalf",
         "the server closed the connection while the reply to RETR 1 was on its way (22 bytes of it had "
         "arrived)"},
        {"no terminator", "CLOSE:+OK\r\nSubject: x\r\n\r\nthe end is missing\r\n",
         "the server closed the connection while the reply to RETR 1 was on its way"},
        {"no status line at all", "CLOSE:", "the server closed the connection while the reply to RETR 1"},
        {"hangs after RETR", "HANG:+OK\r\nSubject: slow\r\n",
         "the server stopped sending while the reply to RETR 1 was on its way (20 bytes of it had arrived): "
         "nothing arrived within 300 ms"},
        {"a huge status line", "CLOSE:+OK " + std::string(20000, 'x'),
         "the server connection failed while the reply to RETR 1 was on its way: a line longer than 8192 "
         "bytes arrived"},
    };
    // Short enough for the HANG case to end quickly; the 300 shows up in its log text.
    settings.upstreamTimeoutMs = 300;
    startProxy();
    // One proxy serves all cases, so the log builds up and each case is matched as a substring.
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        ScriptedServer upstream(script({{"RETR 1", one.reply}}));
        auto client = login(upstream);
        client->send("RETR 1\r\n");
        // Nothing of a reply that never ended: the e-mail program sees the connection close.
        EXPECT_EQ(client->readToClose(), "");
        EXPECT_TRUE(client->closed());
        EXPECT_THAT(logText(), HasSubstr("Interceptor report: a session with " + where(upstream) +
                                         " ended before the e-mail program's QUIT: " + one.logged));
    }
    // No reply ever ended, so the application was handed no retrieval.
    EXPECT_TRUE(application.frames().empty());
}

TEST_F(ProxyFaultsTest, ALoginThatFailsIsLoggedAndToldToTheClient) {
    const struct {
        const char* name;
        std::string greeting;
        std::string told;  // to the client and the log
    } cases[] = {
        {"never greets", "", "nothing arrived within 300 ms"},
        {"garbage status line", "Hello? \x01\x02\r\n", "did not greet: Hello? \x01\x02"},
    };
    // An empty greeting leaves the proxy waiting until the 300 ms timeout; the garbage line is
    // quoted in the error.
    settings.upstreamTimeoutMs = 300;
    startProxy();
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        ScriptedServer upstream(script({}), one.greeting);
        Peer client(Peer::connectTo(server.port()));
        client.readLine();
        client.send("USER 127.0.0.1:" + std::to_string(upstream.port()) + ":alice\r\nQUIT\r\n");
        EXPECT_THAT(client.readLine(),
                    ::testing::AllOf(::testing::StartsWith("-ERR [SYS/TEMP] Yarrow Spam Filter: "),
                                     HasSubstr(one.told)));
        // With no upstream session, the proxy answers the QUIT itself.
        EXPECT_EQ(client.readLine(), "+OK Yarrow Spam Filter says goodbye.\r\n");
        EXPECT_THAT(logText(), HasSubstr("the session to " + where(upstream) + " could not start: "));
        EXPECT_THAT(logText(), HasSubstr(one.told));
    }
}

TEST_F(ProxyFaultsTest, AClientThatLeavesWithoutQuitIsLoggedButAPortProbeIsNot) {
    ScriptedServer upstream(script({}));
    startProxy();
    {
        // A connection that only reads the greeting and never logs in, as a port probe does.
        Peer probe(Peer::connectTo(server.port()));
        probe.readLine();
    }
    // Dropping the logged-in client closes its connection without QUIT.
    login(upstream).reset();
    // The log line appears only once the proxy notices the close, so this polls up to 200 times 25
    // ms, about 5 seconds.
    for (int waited = 0; waited < 200 && logText().find("without QUIT") == std::string::npos; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    const auto text = logText();
    EXPECT_THAT(text, HasSubstr("a session with " + where(upstream) +
                                " ended before the e-mail program's QUIT: the e-mail program closed the "
                                "connection without QUIT"));
    // The probe must leave no line of its own.
    EXPECT_EQ(text.find("an e-mail program ended"), std::string::npos) << text;
}

}  // namespace
}  // namespace interceptor
