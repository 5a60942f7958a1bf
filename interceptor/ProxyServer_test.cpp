/*
 * Drives ProxyServer end to end on loopback through ProxyFixture: a ScriptedServer plays the POP3
 * server, answering each command from a script, a Peer plays the e-mail program, and a
 * FakeApplication returns verdicts and records the frames it was sent. The tests cover
 * classification and pipelining, several sessions at once, oversized and late messages, the TLS
 * demands towards the server, answers before login, behaviour when the proxy stops, and the
 * refusal of connections from another or an unknown user. Most tests use startProxy and login from
 * the fixture; a few build their own ProxyServer with changed services.
 */
#include "interceptor/ProxyServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>

#include "interceptor/AssertionLog.h"
#include "interceptor/ProtectedProcesses.h"
#include "interceptor/Settings.h"
#include "interceptor/SocketOwners.h"
#include "interceptor/TlsContext.h"
#include "interceptor/VerdictClient.h"
#include "interceptor/testing/FakeApplication.h"
#include "interceptor/testing/ProxyFixture.h"
#include "support/TempFolder.h"

namespace interceptor {
namespace {

using testing::FakeApplication;
using ::testing::HasSubstr;
using testing::Peer;
using testing::ScriptedServer;
using Script = std::map<std::string, std::string>;

// Both bodies contain dot-stuffed lines; kGood has a line that is only ".." followed by an empty
// line, close to the terminator without being it.
const std::string kSpam = "+OK 40 octets\r\nSubject: buy\r\nX-Test: spam\r\n\r\n..dotted\r\n.\r\n";
const std::string kGood = "+OK 30 octets\r\nSubject: hello\r\n\r\nline\r\n..\r\n\r\n.\r\n";

class ProxyServerTest : public testing::ProxyFixture {};

TEST_F(ProxyServerTest, MarksSpamPassesGoodMailAndRelaysPipelinedCommands) {
    ScriptedServer upstream(script({{"RETR 1", kSpam},
                                    {"RETR 2", kGood},
                                    {"LIST", "+OK\r\n1 40\r\n2 30\r\n.\r\n"},
                                    {"DELE 2", "+OK deleted\r\n"}}));
    startProxy();
    auto client = login(upstream);
    // answer is set before each RETR, so it decides the verdict for the next message.
    application.answer = 2;
    client->send("RETR 1\r\n");
    // The classification header is placed right after the status line; the body and its stuffing
    // stay as the server sent them.
    EXPECT_EQ(client->readUntil("\r\n.\r\n"),
              "+OK 40 octets\r\nX-Yarrow-Classification: spam\r\nSubject: buy\r\nX-Test: "
              "spam\r\n\r\n..dotted\r\n.\r\n");
    application.answer = 1;
    // Sent in one go, as clients that see PIPELINING do.
    client->send("RETR 2\r\nCAPA\r\nLIST\r\nDELE 2\r\nQUIT\r\n");
    // Pipelined commands are answered in order, each reply read to its own terminator.
    EXPECT_EQ(client->readUntil("\r\n.\r\n"), kGood);
    // After login CAPA is relayed from the server, so this differs from the proxy's own list
    // before login.
    EXPECT_EQ(client->readUntil("\r\n.\r\n"), "+OK\r\nUSER\r\nUIDL\r\n.\r\n");
    EXPECT_EQ(client->readUntil("\r\n.\r\n"), "+OK\r\n1 40\r\n2 30\r\n.\r\n");
    EXPECT_EQ(client->readLine(), "+OK deleted\r\n");
    EXPECT_EQ(client->readLine(), "+OK bye\r\n");
    EXPECT_EQ(client->readToClose(), "");
    EXPECT_TRUE(client->closed());

    // Each frame's first 12 bytes are skipped; what follows is the whole reply, status line
    // included, as the server sent it.
    const auto frames = application.frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].substr(12), kSpam);
    EXPECT_EQ(frames[1].substr(12), kGood);
    // The proxy's own CAPA and the login come first, USER carrying only the user part.
    EXPECT_EQ(upstream.commands(), (std::vector<std::string>{"CAPA", "USER alice", "PASS secret", "RETR 1",
                                                             "RETR 2", "CAPA", "LIST", "DELE 2", "QUIT"}));
    // A successful PASS records the e-mail program's process, which here is the test process
    // itself.
    EXPECT_TRUE(processes.contains(::getpid()));
}

TEST_F(ProxyServerTest, ServesSeveralSessionsAtOnce) {
    ScriptedServer first(script({}));
    ScriptedServer second(script({{"RETR 1", kGood}}));
    startProxy();
    // The first program stays logged in and silent while the second one fetches.
    auto idle = login(first);
    auto busy = login(second);
    busy->send("RETR 1\r\nQUIT\r\n");
    EXPECT_EQ(busy->readUntil("\r\n.\r\n"), kGood);
    EXPECT_EQ(busy->readLine(), "+OK bye\r\n");
    idle->send("QUIT\r\n");
    EXPECT_EQ(idle->readLine(), "+OK bye\r\n");
}

TEST_F(ProxyServerTest, PassesAMessageTooLargeToHoldUnchangedAndUnclassified) {
    std::string large = "+OK\r\nSubject: big\r\n\r\n";
    while (large.size() < 100000) {
        large += "a line of the body that goes on and on\r\n..and a stuffed one\r\n";
    }
    large += ".\r\n";
    ScriptedServer upstream(script({{"RETR 1", large}, {"NOOP", "+OK still here\r\n"}}));
    // A limit of 20000 against a body over 100000 bytes forces streaming; NOOP after it shows the
    // stream ended exactly at the terminator.
    settings.maxMessageBytes = 20000;
    startProxy();
    auto client = login(upstream);
    application.answer = 2;
    client->send("RETR 1\r\nNOOP\r\n");
    EXPECT_EQ(client->readUntil("\r\n.\r\n"), large);
    EXPECT_EQ(client->readLine(), "+OK still here\r\n");
    // The application is never asked about a message the proxy could not hold whole.
    EXPECT_TRUE(application.frames().empty());
    EXPECT_THAT(logText(),
                HasSubstr("a message larger than 20000 bytes from 127.0.0.1 port " +
                          std::to_string(upstream.port()) + " passed unchanged without a verdict"));
}

TEST_F(ProxyServerTest, ALateVerdictLetsTheMessagePassUnchanged) {
    ScriptedServer upstream(script({{"RETR 1", kSpam}}));
    settings.verdictTimeoutMs = 100;
    VerdictClient impatient(folder.file("app.sock"), 100);
    ProxyServices hurried{settings, tls, impatient, log, processes, owners};
    ProxyServer proxy(hurried);
    proxy.start(0);
    application.answer = 2;
    // Both the verdict client and the settings allow 100 ms while the application takes 1000, so
    // the spam passes unmarked.
    application.delayMs = 1000;
    Peer client(Peer::connectTo(proxy.port()));
    // The greeting, then the answers to USER and PASS, are read and dropped.
    client.readLine();
    // host:port:user names the server; the proxy connects on receiving it.
    client.send("USER 127.0.0.1:" + std::to_string(upstream.port()) + ":alice\r\nPASS secret\r\nRETR 1\r\n");
    client.readLine();
    client.readLine();
    EXPECT_EQ(client.readUntil("\r\n.\r\n"), kSpam);
    EXPECT_THAT(logText(), HasSubstr("passed unchanged: no verdict within the deadline (100 ms)"));
}

TEST_F(ProxyServerTest, RefusesAServerThatOffersStlsButRefusesIt) {
    // CAPA offers STLS and the server then refuses it.
    ScriptedServer upstream(Script{{"CAPA", "+OK\r\nUSER\r\nSTLS\r\n.\r\n"}, {"STLS", "-ERR not now\r\n"}});
    startProxy();
    Peer client(Peer::connectTo(server.port()));
    client.readLine();
    client.send("USER 127.0.0.1:" + std::to_string(upstream.port()) + ":alice\r\n");
    EXPECT_EQ(client.readLine(),
              "-ERR [SYS/PERM] Yarrow Spam Filter refused the session: the server 127.0.0.1 port " +
                  std::to_string(upstream.port()) + " offered STLS but refused it\r\n");
    // Nothing follows STLS: no USER reaches a server that would see it in plain text.
    EXPECT_EQ(upstream.commands(), (std::vector<std::string>{"CAPA", "STLS"}));
}

TEST_F(ProxyServerTest, AnswersBeforeLoginWithoutAServer) {
    startProxy();
    Peer client(Peer::connectTo(server.port()));
    client.readLine();
    // A bare CR in the user would end the USER line sent upstream and start a command of the sender's.
    client.send("CAPA\r\nSTAT\r\nUSER nobody\r\nUSER 127.0.0.1:alice\rRETR 1\r\nAPOP x y\r\nQUIT\r\n");
    // Before login the proxy answers by itself: its own CAPA list, STAT with a request to log in,
    // bad USER names echoed with control characters as "?", APOP with a request for USER and PASS,
    // and QUIT with goodbye.
    EXPECT_EQ(client.readUntil("\r\n.\r\n"),
              "+OK Capability list follows\r\nUSER\r\nTOP\r\nUIDL\r\nPIPELINING\r\n"
              "IMPLEMENTATION Yarrow Spam Filter proxy\r\n.\r\n");
    const std::string form =
        "the user name must have the form host:user or host:port:user, for example pop.example.com:alice or "
        "pop.example.com:995:alice";
    EXPECT_EQ(client.readLine(), "-ERR Yarrow Spam Filter: please log in first with USER; " + form + "\r\n");
    EXPECT_EQ(client.readLine(), "-ERR Yarrow Spam Filter: " + form + "; \"nobody\" is not\r\n");
    EXPECT_EQ(client.readLine(),
              "-ERR Yarrow Spam Filter: " + form + "; \"127.0.0.1:alice?RETR 1\" is not\r\n");
    EXPECT_EQ(client.readLine(),
              "-ERR Yarrow Spam Filter: please log in with USER and PASS; " + form + "\r\n");
    EXPECT_EQ(client.readLine(), "+OK Yarrow Spam Filter says goodbye.\r\n");
    EXPECT_EQ(client.readToClose(), "");
    EXPECT_TRUE(client.closed());
}

TEST_F(ProxyServerTest, StoppingNeverHandsOutHalfAMessageThatLooksWhole) {
    // The server sends half of the reply and stalls; the proxy stops with the RETR in flight.
    ScriptedServer upstream(script({{"RETR 1", "HANG:+OK\r\nSubject: half\r\n"}}));
    startProxy();
    auto client = login(upstream);
    client->send("RETR 1\r\n");
    // Four commands upstream (CAPA, USER, PASS, RETR) mean the RETR is in flight before the stop.
    while (upstream.commands().size() < 4) {
        std::this_thread::yield();
    }
    // The 50 ms grace runs out while the session waits on the stalled server, so it is aborted.
    server.stop(50);
    const auto rest = client->readToClose();
    // No terminator reaches the client, so it cannot take the partial reply for a whole message.
    EXPECT_EQ(rest.find("\r\n.\r\n"), std::string::npos) << rest;
    EXPECT_TRUE(client->closed());
    EXPECT_TRUE(application.frames().empty());
}

TEST_F(ProxyServerTest, AnIdleSessionEndsWithAnErrorWhenTheProxyStops) {
    ScriptedServer upstream(script({}));
    startProxy();
    auto client = login(upstream);
    // The grace is long, but the idle session ends at once because its command read also watches
    // the stop pipe.
    server.stop(5000);
    EXPECT_EQ(client->readLine(), std::string(ProxySession::kShuttingDown));
    // The session ends without QUIT, so the server keeps messages marked for deletion.
    EXPECT_EQ(upstream.commands(), (std::vector<std::string>{"CAPA", "USER alice", "PASS secret"}));
}

TEST_F(ProxyServerTest, RequiresTlsTowardsAServerUnlessTheUserAllowsPlainTextForIt) {
    const struct {
        const char* name;
        const char* capabilities;  // the server's answer to CAPA
        bool loopbackAllowed;
        std::vector<std::string> plainTextHosts;
        bool served;
    } cases[] = {
        {"loopback allowed by default", "+OK\r\nUSER\r\n.\r\n", true, {}, true},
        {"STLS stripped, loopback not allowed", "+OK\r\nUSER\r\nUIDL\r\n.\r\n", false, {}, false},
        {"no CAPA at all", "-ERR what?\r\n", false, {"pop.example.com"}, false},
        {"the host allowed by the user",
         "+OK\r\nUSER\r\n.\r\n",
         false,
         {"pop.example.com", "127.0.0.1"},
         true},
    };
    // One proxy serves every case; settings changed between cases take effect for the next
    // connection.
    startProxy();
    for (const auto& one : cases) {
        settings.plainTextLoopback = one.loopbackAllowed;
        settings.plainTextHosts = one.plainTextHosts;
        ScriptedServer upstream(Script{{"CAPA", one.capabilities}, {"USER alice", "+OK user\r\n"}});
        const auto port = std::to_string(upstream.port());
        Peer client(Peer::connectTo(server.port()));
        client.readLine();
        client.send("USER 127.0.0.1:" + port + ":alice\r\n");
        if (one.served) {
            EXPECT_EQ(client.readLine(), "+OK user\r\n") << one.name;
            EXPECT_EQ(upstream.commands(), (std::vector<std::string>{"CAPA", "USER alice"})) << one.name;
            continue;
        }
        const auto refusal =
            "the server 127.0.0.1 port " + port +
            " offers no TLS (no STLS), so your password would travel in plain text. Use the "
            "server's TLS port if it has one (127.0.0.1:995:user), or allow plain text for this "
            "server with the line \"plain-text-hosts = 127.0.0.1\" (hosts separated by commas) "
            "in ~/.config/yarrowspamfilter/interceptor.conf, then restart Yarrow Spam Filter";
        EXPECT_EQ(client.readLine(),
                  "-ERR [SYS/PERM] Yarrow Spam Filter refused the session: " + refusal + "\r\n")
            << one.name;
        // Refused after CAPA alone: the USER line never leaves in plain text.
        EXPECT_EQ(upstream.commands(), std::vector<std::string>{"CAPA"}) << one.name;
        EXPECT_THAT(logText(),
                    HasSubstr("the session to 127.0.0.1 port " + port + " was refused: " + refusal))
            << one.name;
    }
}

TEST_F(ProxyServerTest, RefusesAnotherUsersProgramBeforeReadingAnything) {
    // The proxy serves a uid one above the test's, so the test's own connections belong to another
    // user.
    ProxyServer othersProxy(services, ::geteuid() + 1);
    othersProxy.start(0);
    // Two attempts within the report interval: both are told, only the first is logged.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Peer client(Peer::connectTo(othersProxy.port()));
        EXPECT_EQ(client.readToClose(), ProxyServer::kOtherUser);
        EXPECT_TRUE(client.closed());
    }
    othersProxy.stop(0);
    // The second refusal within the report interval is counted, not logged again.
    const auto text = logText();
    const auto first = text.find("Interceptor report: refused a connection from 127.0.0.1 port ");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_THAT(text, HasSubstr(": it comes from user "));
    EXPECT_THAT(text,
                HasSubstr("uid " + std::to_string(::geteuid()) + "), and this mail proxy serves only user "));
    // The search starts 40 characters past the first match, inside that same line, to find any
    // second refusal line.
    EXPECT_EQ(text.find("refused a connection", first + 40), std::string::npos) << text;
    EXPECT_TRUE(application.frames().empty());
}

TEST_F(ProxyServerTest, RefusesAProgramWhoseUserCannotBeTold) {
    // Owner lookups in this folder find no socket, so the client's user cannot be told.
    const SocketOwners blind(folder.path());  // no kernel tables there
    ProxyServices blindServices{settings, tls, verdicts, log, processes, blind};
    ProxyServer proxy(blindServices);
    proxy.start(0);
    Peer client(Peer::connectTo(proxy.port()));
    // The client still has its end open, so peerHasLeft is false and it is told why before the
    // close.
    EXPECT_EQ(client.readToClose(), ProxyServer::kUnknownUser);
    proxy.stop(0);
    EXPECT_THAT(logText(),
                HasSubstr("the user it comes from cannot be told (its socket is not listed as open in "
                          "/proc/net/tcp), and this mail proxy serves only user "));
}

}  // namespace
}  // namespace interceptor
