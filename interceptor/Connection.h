#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

using SSL = struct ssl_st;

namespace interceptor {

class TlsContext;

/// One TCP connection of a session (to the e-mail program or to the server), plain or TLS, with a
/// read buffer. Reads wait at most a given time and, when a stop descriptor is given, end early with
/// ProxyError kStopped once it becomes readable. Owned and used by one session thread; only `abort`
/// may be called from another thread.
class Connection {
  public:
    /// Takes ownership of the connected socket `fd`.
    explicit Connection(int fd);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    /// Connects to host:port (every address the name resolves to, in order). Throws ProxyError with a
    /// text naming the server.
    static std::unique_ptr<Connection> open(const std::string& host, std::uint16_t port, int timeoutMs);

    /// Runs the TLS handshake, verifying the certificate chain and that it names `host`. Throws
    /// ProxyError kRefused when verification fails, kFailed for other handshake failures.
    void startTls(const TlsContext& context, const std::string& host, int timeoutMs);

    bool isTls() const { return _ssl != nullptr; }

    /// One line including its CR LF (or bare LF). Throws ProxyError when the line is longer than
    /// `maxBytes`, the peer closes or nothing arrives within `timeoutMs`.
    std::string readLine(std::size_t maxBytes, int timeoutMs, int stopFd = -1);

    /// Appends at least one more byte to `out` (buffered bytes first). Throws like readLine.
    void readMore(std::string& out, int timeoutMs, int stopFd = -1);

    /// Gives back bytes read past the end of a reply; they are read again first.
    void unread(std::string_view bytes);

    /// Whether bytes are waiting in the buffer (pipelined commands).
    bool hasBuffered() const { return _start < _buffer.size(); }

    void write(std::string_view bytes);

    /// Ends all traffic at once; any thread. Blocked reads and writes fail.
    void abort();

    int fd() const { return _fd; }

  private:
    std::size_t _receive(char* data, std::size_t size, int timeoutMs, int stopFd);
    void _setTimeouts(int timeoutMs);

    int _fd;
    SSL* _ssl = nullptr;
    std::string _buffer;
    std::size_t _start = 0;
};

}  // namespace interceptor
