#pragma once

#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "interceptor/ProxySession.h"

namespace interceptor {

/// The listening side of the proxy: 127.0.0.1 only, one thread accepting, one thread per session.
/// Built and stopped by the Interceptor on the application's thread.
class ProxyServer {
  public:
    static constexpr int kMaxSessions = 128;

    explicit ProxyServer(const ProxyServices& services) : _services(services) {}
    ~ProxyServer();
    ProxyServer(const ProxyServer&) = delete;
    ProxyServer& operator=(const ProxyServer&) = delete;

    /// Listens on 127.0.0.1:port (0: a free port) and starts accepting. Throws ProxyError when the
    /// port is taken.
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

    void _accept();
    void _reapFinished();

    const ProxyServices& _services;
    int _listenFd = -1;
    std::uint16_t _port = 0;
    int _stopPipe[2] = {-1, -1};
    std::thread _acceptor;
    std::mutex _mutex;
    std::condition_variable _sessionEnded;
    std::list<Slot> _sessions;
};

}  // namespace interceptor
