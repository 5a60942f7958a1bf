#pragma once

// Test helpers for the proxy: a client or server end of a loopback connection, a scripted POP3 server
// and a fixture that runs the proxy against them.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "interceptor/AssertionLog.h"
#include "interceptor/ProtectedProcesses.h"
#include "interceptor/ProxyServer.h"
#include "interceptor/Settings.h"
#include "interceptor/SocketOwners.h"
#include "interceptor/TlsContext.h"
#include "interceptor/VerdictClient.h"
#include "interceptor/testing/FakeApplication.h"
#include "support/TempFolder.h"

namespace interceptor::testing {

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

// A scripted POP3 server for one session: it greets with `greeting` (nothing when empty: it waits until
// the proxy goes away), and the reply to each command line comes from `replies` ("-ERR unknown"
// otherwise). A reply that begins with "HANG:" sends the rest and then waits until the proxy goes away;
// one that begins with "CLOSE:" sends the rest and closes the connection.
class ScriptedServer {
  public:
    explicit ScriptedServer(std::map<std::string, std::string> replies,
                            std::string greeting = "+OK scripted server\r\n")
        : _replies(std::move(replies)), _greeting(std::move(greeting)) {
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
        if (_greeting.empty()) {
            peer.readToClose();
            return;
        }
        peer.send(_greeting);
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
            if (reply.rfind("CLOSE:", 0) == 0) {
                peer.send(reply.substr(6));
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
    std::string _greeting;
    int _fd;
    std::uint16_t _port;
    std::thread _thread;
    std::mutex _mutex;
    std::vector<std::string> _commands;
};

// The proxy over real loopback sockets, with a fake application and a log in a temporary folder.
class ProxyFixture : public ::testing::Test {
  protected:
    ProxyFixture() {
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

}  // namespace interceptor::testing
