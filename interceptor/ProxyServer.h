#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "interceptor/ProxySession.h"

namespace interceptor {

/// The listening side of the proxy: 127.0.0.1 only, one thread accepting, one thread per session.
/// Every user of the computer can reach the port, but only one is served: a connection whose client
/// socket belongs to another user (or whose user cannot be told) is refused before anything is read,
/// so no other user's password, mail or verdicts pass through this user's proxy. Built and stopped by
/// the Interceptor on the application's thread.
class ProxyServer {
  public:
    static constexpr int kMaxSessions = 128;
    // A refused user is logged at most this often, so that a client polling every minute (or one
    // connecting in a loop) cannot fill the log.
    static constexpr std::chrono::minutes kRefusalReportInterval{10};

    static constexpr std::string_view kOtherUser =
        "-ERR Yarrow Spam Filter: this mail proxy belongs to another user of this computer and serves only "
        "that user. Start Yarrow Spam Filter as yourself and use the port its SETTINGS page shows.\r\n";
    static constexpr std::string_view kUnknownUser =
        "-ERR Yarrow Spam Filter: this mail proxy serves only its own user and cannot tell which user this "
        "connection comes from.\r\n";

    /// Serves the e-mail programs of `user` (the application's own) only.
    explicit ProxyServer(const ProxyServices& services, uid_t user = ::geteuid())
        : _services(services), _user(user) {}
    ~ProxyServer();
    ProxyServer(const ProxyServer&) = delete;
    ProxyServer& operator=(const ProxyServer&) = delete;

    /// Listens on 127.0.0.1:port (0: a free port) and starts accepting. Throws ProxyError,
    /// kPortUnavailable when the port is taken or not allowed; the server may then start again.
    void start(std::uint16_t port);

    /// The port it listens on.
    std::uint16_t port() const { return _port; }

    /// Stops accepting; idle sessions end at once with a POP3 error, busy ones may finish their current
    /// command for up to `graceMs`, then every connection is broken off. Returns when all threads ended.
    void stop(int graceMs);

  private:
    struct Slot {
        std::unique_ptr<ProxySession> session;
        std::thread thread;
        bool done = false;
    };

    struct Refusals {
        std::chrono::steady_clock::time_point reported;
        int since = 0;  // refused after that report
    };

    void _accept();
    /// Whether the client on `fd` is this proxy's user; if not, it has been told and (now and then) the
    /// refusal logged. Accepting thread only.
    bool _admit(int fd, const sockaddr_in& client, const sockaddr_in& local);
    void _reportRefusal(std::optional<uid_t> user, const sockaddr_in& client);
    void _reapFinished();

    const ProxyServices& _services;
    uid_t _user;
    std::map<std::optional<uid_t>, Refusals> _refusals;  // by refused user; accepting thread only
    int _listenFd = -1;
    std::uint16_t _port = 0;
    int _stopPipe[2] = {-1, -1};
    std::thread _acceptor;
    std::mutex _mutex;
    std::condition_variable _sessionEnded;
    std::list<Slot> _sessions;
};

}  // namespace interceptor
