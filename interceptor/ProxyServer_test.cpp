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
#include "support/TempFolder.h"

namespace interceptor {
namespace {

using testing::FakeApplication;
using ::testing::HasSubstr;

// Reads and writes on a blocking loopback socket; a receive time-out keeps a broken proxy from hanging
// the test.
class Peer {
  public:
    explicit Peer(int fd) : _fd(fd) {
        timeval limit{20, 0};
        ::setsockopt(_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~Peer() { ::close(_fd); }

    static int connectTo(std::uint16_t port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            throw std::runtime_error("cannot connect");
        }
        return fd;
    }

    void send(std::string_view bytes) { ::send(_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

    /// Everything up to and including `end`, or what came before the peer closed.
    std::string readUntil(std::string_view end) {
        while (_buffer.find(end) == std::string::npos) {
            char chunk[65536];
            const ssize_t got = ::recv(_fd, chunk, sizeof chunk, 0);
            if (got <= 0) {
                _closed = got == 0;
                return std::exchange(_buffer, {});
            }
            _buffer.append(chunk, static_cast<std::size_t>(got));
        }
        const auto cut = _buffer.find(end) + end.size();
        std::string head = _buffer.substr(0, cut);
        _buffer.erase(0, cut);
        return head;
    }
    std::string readLine() { return readUntil("\r\n"); }
    std::string readToClose() { return readUntil(std::string_view("\0\0never\0\0", 9)); }
    /// Whether the other end closed (rather than a read timing out).
    bool closed() const { return _closed; }

  private:
    int _fd;
    bool _closed = false;
    std::string _buffer;
};

// A scripted POP3 server for one session: the reply to each command line comes from `replies`
// ("-ERR unknown" otherwise). A reply that begins with "HANG:" sends the rest and then waits until the
// proxy goes away.
class ScriptedServer {
  public:
    explicit ScriptedServer(std::map<std::string, std::string> replies) : _replies(std::move(replies)) {
        _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(_fd, reinterpret_cast<sockaddr*>(&address), size);
        ::listen(_fd, 4);
        ::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &size);
        _port = ntohs(address.sin_port);
        _thread = std::thread([this] { _serve(); });
    }
    ~ScriptedServer() {
        ::shutdown(_fd, SHUT_RDWR);
        _thread.join();
        ::close(_fd);
    }
    std::uint16_t port() const { return _port; }
    std::vector<std::string> commands() {
        const std::lock_guard lock(_mutex);
        return _commands;
    }

  private:
    void _serve() {
        const int client = ::accept(_fd, nullptr, nullptr);
        if (client < 0) {
            return;
        }
        Peer peer(client);
        peer.send("+OK scripted server\r\n");
        for (;;) {
            auto line = peer.readLine();
            if (line.empty()) {
                return;
            }
            line.resize(line.size() - 2);
            {
                const std::lock_guard lock(_mutex);
                _commands.push_back(line);
            }
            // "COMMAND again" scripts the reply to a command the server has seen before.
            const bool seen = std::count(_seen.begin(), _seen.end(), line) != 0;
            _seen.push_back(line);
            auto found = seen ? _replies.find(line + " again") : _replies.end();
            if (found == _replies.end()) {
                found = _replies.find(line);
            }
            const std::string reply = found != _replies.end() ? found->second : "-ERR unknown\r\n";
            if (reply.rfind("HANG:", 0) == 0) {
                peer.send(reply.substr(5));
                peer.readToClose();
                return;
            }
            peer.send(reply);
            if (line == "QUIT") {
                return;
            }
        }
    }

    std::map<std::string, std::string> _replies;
    std::vector<std::string> _seen;
    int _fd;
    std::uint16_t _port;
    std::thread _thread;
    std::mutex _mutex;
    std::vector<std::string> _commands;
};

const std::string kSpam = "+OK 40 octets\r\nSubject: buy\r\nX-Test: spam\r\n\r\n..dotted\r\n.\r\n";
const std::string kGood = "+OK 30 octets\r\nSubject: hello\r\n\r\nline\r\n..\r\n\r\n.\r\n";

class ProxyServerTest : public ::testing::Test {
  protected:
    ProxyServerTest() {
        settings.verdictTimeoutMs = 5000;
        settings.implicitTlsPorts.clear();
        application.answer = 1;
    }

    void startProxy() { server.start(0); }

    std::string logText() {
        std::ifstream file(log.path());
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    /// Logs in through the proxy to `upstream` and returns the client, past the PASS reply.
    std::unique_ptr<Peer> login(const ScriptedServer& upstream) {
        auto client = std::make_unique<Peer>(Peer::connectTo(server.port()));
        EXPECT_EQ(client->readLine(), "+OK Yarrow Spam Filter POP3 proxy ready.\r\n");
        client->send("USER 127.0.0.1:" + std::to_string(upstream.port()) + ":alice\r\nPASS secret\r\n");
        EXPECT_EQ(client->readLine(), "+OK user\r\n");
        EXPECT_EQ(client->readLine(), "+OK logged in\r\n");
        return client;
    }

    static std::map<std::string, std::string> script(std::map<std::string, std::string> more) {
        // The proxy's own probe at login finds no STLS, so the session stays plain for the test; the
        // e-mail program's CAPA then gets the full list, as servers give it in every state, and must
        // see neither STLS nor SASL: both would end at the proxy.
        more.emplace("CAPA", "+OK\r\nUSER\r\nUIDL\r\n.\r\n");
        more.emplace("CAPA again", "+OK\r\nUSER\r\nSTLS\r\nSASL PLAIN\r\nUIDL\r\n.\r\n");
        more.emplace("USER alice", "+OK user\r\n");
        more.emplace("PASS secret", "+OK logged in\r\n");
        more.emplace("QUIT", "+OK bye\r\n");
        return more;
    }

    testsupport::TempFolder folder;
    Settings settings;
    TlsContext tls{""};
    FakeApplication application{folder.file("app.sock")};
    VerdictClient verdicts{folder.file("app.sock"), 5000};
    AssertionLog log{folder.file("dllassertions.txt")};
    ProtectedProcesses processes;
    SocketOwners owners;
    ProxyServices services{settings, tls, verdicts, log, processes, owners};
    ProxyServer server{services};
};

TEST_F(ProxyServerTest, MarksSpamPassesGoodMailAndRelaysPipelinedCommands) {
    ScriptedServer upstream(script({{"RETR 1", kSpam},
                                    {"RETR 2", kGood},
                                    {"LIST", "+OK\r\n1 40\r\n2 30\r\n.\r\n"},
                                    {"DELE 2", "+OK deleted\r\n"}}));
    startProxy();
    auto client = login(upstream);
    application.answer = 2;
    client->send("RETR 1\r\n");
    EXPECT_EQ(client->readUntil("\r\n.\r\n"),
              "+OK 40 octets\r\nX-Yarrow-Classification: spam\r\nSubject: buy\r\nX-Test: "
              "spam\r\n\r\n..dotted\r\n.\r\n");
    application.answer = 1;
    // Sent in one go, as clients that see PIPELINING do.
    client->send("RETR 2\r\nCAPA\r\nLIST\r\nDELE 2\r\nQUIT\r\n");
    EXPECT_EQ(client->readUntil("\r\n.\r\n"), kGood);
    EXPECT_EQ(client->readUntil("\r\n.\r\n"), "+OK\r\nUSER\r\nUIDL\r\n.\r\n");
    EXPECT_EQ(client->readUntil("\r\n.\r\n"), "+OK\r\n1 40\r\n2 30\r\n.\r\n");
    EXPECT_EQ(client->readLine(), "+OK deleted\r\n");
    EXPECT_EQ(client->readLine(), "+OK bye\r\n");
    EXPECT_EQ(client->readToClose(), "");
    EXPECT_TRUE(client->closed());

    const auto frames = application.frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].substr(12), kSpam);
    EXPECT_EQ(frames[1].substr(12), kGood);
    EXPECT_EQ(upstream.commands(), (std::vector<std::string>{"CAPA", "USER alice", "PASS secret", "RETR 1",
                                                             "RETR 2", "CAPA", "LIST", "DELE 2", "QUIT"}));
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
    settings.maxMessageBytes = 20000;
    startProxy();
    auto client = login(upstream);
    application.answer = 2;
    client->send("RETR 1\r\nNOOP\r\n");
    EXPECT_EQ(client->readUntil("\r\n.\r\n"), large);
    EXPECT_EQ(client->readLine(), "+OK still here\r\n");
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
    application.delayMs = 1000;
    Peer client(Peer::connectTo(proxy.port()));
    client.readLine();
    client.send("USER 127.0.0.1:" + std::to_string(upstream.port()) + ":alice\r\nPASS secret\r\nRETR 1\r\n");
    client.readLine();
    client.readLine();
    EXPECT_EQ(client.readUntil("\r\n.\r\n"), kSpam);
    EXPECT_THAT(logText(), HasSubstr("passed unchanged: no verdict within the deadline (100 ms)"));
}

TEST_F(ProxyServerTest, RefusesAServerThatOffersStlsButRefusesIt) {
    ScriptedServer upstream({{"CAPA", "+OK\r\nUSER\r\nSTLS\r\n.\r\n"}, {"STLS", "-ERR not now\r\n"}});
    startProxy();
    Peer client(Peer::connectTo(server.port()));
    client.readLine();
    client.send("USER 127.0.0.1:" + std::to_string(upstream.port()) + ":alice\r\n");
    EXPECT_EQ(client.readLine(),
              "-ERR [SYS/PERM] Yarrow Spam Filter refused the session: the server 127.0.0.1 port " +
                  std::to_string(upstream.port()) + " offered STLS but refused it\r\n");
    EXPECT_EQ(upstream.commands(), (std::vector<std::string>{"CAPA", "STLS"}));
}

TEST_F(ProxyServerTest, AnswersBeforeLoginWithoutAServer) {
    startProxy();
    Peer client(Peer::connectTo(server.port()));
    client.readLine();
    client.send("CAPA\r\nSTAT\r\nUSER nobody\r\nAPOP x y\r\nQUIT\r\n");
    EXPECT_EQ(client.readUntil("\r\n.\r\n"),
              "+OK Capability list follows\r\nUSER\r\nTOP\r\nUIDL\r\nPIPELINING\r\n"
              "IMPLEMENTATION Yarrow Spam Filter proxy\r\n.\r\n");
    const std::string form =
        "the user name must have the form host:user or host:port:user, for example pop.example.com:alice or "
        "pop.example.com:995:alice";
    EXPECT_EQ(client.readLine(), "-ERR Yarrow Spam Filter: please log in first with USER; " + form + "\r\n");
    EXPECT_EQ(client.readLine(), "-ERR Yarrow Spam Filter: " + form + "; \"nobody\" is not\r\n");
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
    while (upstream.commands().size() < 4) {
        std::this_thread::yield();
    }
    server.stop(50);
    const auto rest = client->readToClose();
    EXPECT_EQ(rest.find("\r\n.\r\n"), std::string::npos) << rest;
    EXPECT_TRUE(client->closed());
    EXPECT_TRUE(application.frames().empty());
}

TEST_F(ProxyServerTest, AnIdleSessionEndsWithAnErrorWhenTheProxyStops) {
    ScriptedServer upstream(script({}));
    startProxy();
    auto client = login(upstream);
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
    startProxy();
    for (const auto& one : cases) {
        settings.plainTextLoopback = one.loopbackAllowed;
        settings.plainTextHosts = one.plainTextHosts;
        ScriptedServer upstream({{"CAPA", one.capabilities}, {"USER alice", "+OK user\r\n"}});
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
        EXPECT_EQ(upstream.commands(), std::vector<std::string>{"CAPA"}) << one.name;
        EXPECT_THAT(logText(),
                    HasSubstr("the session to 127.0.0.1 port " + port + " was refused: " + refusal))
            << one.name;
    }
}

TEST_F(ProxyServerTest, RefusesAnotherUsersProgramBeforeReadingAnything) {
    ProxyServer othersProxy(services, ::geteuid() + 1);
    othersProxy.start(0);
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
    EXPECT_EQ(text.find("refused a connection", first + 40), std::string::npos) << text;
    EXPECT_TRUE(application.frames().empty());
}

TEST_F(ProxyServerTest, RefusesAProgramWhoseUserCannotBeTold) {
    const SocketOwners blind(folder.path());  // no kernel tables there
    ProxyServices blindServices{settings, tls, verdicts, log, processes, blind};
    ProxyServer proxy(blindServices);
    proxy.start(0);
    Peer client(Peer::connectTo(proxy.port()));
    EXPECT_EQ(client.readToClose(), ProxyServer::kUnknownUser);
    proxy.stop(0);
    EXPECT_THAT(logText(),
                HasSubstr("the user it comes from cannot be told (its socket is not listed as open in "
                          "/proc/net/tcp), and this mail proxy serves only user "));
}

}  // namespace
}  // namespace interceptor
