/*
 * Implements Connection on a POSIX socket, with OpenSSL optionally on top. open resolves the name
 * and tries each address with a non-blocking connect bounded by poll, then hands a blocking socket
 * to the constructor; startTls may follow to wrap it. Every read goes through _receive, which
 * waits in poll on the socket and an optional stop descriptor. readLine and readMore keep a byte
 * buffer with a start offset over it, which unread can refill. Writes loop until every byte is
 * sent, bounded by the socket send time-out.
 */
#include "interceptor/Connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "interceptor/ProxyError.h"
#include "interceptor/TlsContext.h"

namespace interceptor {
namespace {

// Two minutes: the send and receive time-outs of every new connection, until startTls or a TLS
// read sets others.
constexpr int kDefaultTimeoutMs = 120000;

[[noreturn]] void failWithErrno(const std::string& what, int error) {
    throw ProxyError(ProxyError::Kind::kFailed, what + ": " + std::strerror(error));
}

// inet_pton accepts only numeric addresses, so a host name gives false. The buffer is sized for
// the larger, IPv6 form.
bool isIpAddress(const std::string& host) {
    unsigned char buffer[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// Connects one resolved address within the time-out; the socket is blocking afterwards.
int connectOne(const addrinfo& address, int timeoutMs, std::string& problem) {
    // Non-blocking, so connect returns at once and the wait can be bounded by poll; SOCK_CLOEXEC
    // keeps the socket out of child processes.
    const int fd =
        ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address.ai_protocol);
    if (fd < 0) {
        problem = std::strerror(errno);
        return -1;
    }
    if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
        if (errno != EINPROGRESS) {
            problem = std::strerror(errno);
            ::close(fd);
            return -1;
        }
        pollfd entry{fd, POLLOUT, 0};
        int ready;
        do {
            ready = ::poll(&entry, 1, timeoutMs);
        } while (ready < 0 && errno == EINTR);
        int error = 0;
        socklen_t size = sizeof error;
        // Writability alone is not success: SO_ERROR tells whether the connect completed. On a
        // time-out ready is 0; when poll or getsockopt fails, error stays 0 and errno is reported
        // instead.
        if (ready <= 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
            problem = ready == 0 ? "no answer in time" : std::strerror(error != 0 ? error : errno);
            ::close(fd);
            return -1;
        }
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The socket is made blocking again here, so later reads wait in poll and writes are bounded
    // by the socket time-outs.
    return fd;
}

}  // namespace

Connection::Connection(int fd) : _fd(fd) {
    // Writes must not block a session for ever on a peer that stopped reading.
    _setTimeouts(kDefaultTimeoutMs);
}

Connection::~Connection() {
    if (_ssl != nullptr) {
        // The SSL object is freed before the socket under it is closed.
        SSL_free(_ssl);
    }
    ::close(_fd);
}

std::unique_ptr<Connection> Connection::open(const std::string& host, std::uint16_t port, int timeoutMs) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const auto service = std::to_string(port);
    const int resolved = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (resolved != 0) {
        throw ProxyError(ProxyError::Kind::kFailed,
                         "the server " + host + " was not found: " + ::gai_strerror(resolved));
    }
    std::string problem = "no address";
    int fd = -1;
    // Stops at the first address that connects. Otherwise problem holds the failure of the last
    // address tried.
    for (const addrinfo* address = found; address != nullptr && fd < 0; address = address->ai_next) {
        fd = connectOne(*address, timeoutMs, problem);
    }
    ::freeaddrinfo(found);
    if (fd < 0) {
        throw ProxyError(ProxyError::Kind::kFailed,
                         "could not connect to " + host + " port " + service + ": " + problem);
    }
    return std::make_unique<Connection>(fd);
}

// SO_RCVTIMEO and SO_SNDTIMEO take a timeval. For example, 120000 ms becomes 120 s and 0 µs, and
// 1500 ms becomes 1 s and 500000 µs.
void Connection::_setTimeouts(int timeoutMs) {
    // A backstop for blocking TLS reads and all writes; plain reads wait in poll.
    timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(_fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

void Connection::startTls(const TlsContext& context, const std::string& host, int timeoutMs) {
    _ssl = SSL_new(context.native());
    if (_ssl == nullptr) {
        throw ProxyError(ProxyError::Kind::kFailed, "TLS could not start: " + TlsContext::takeErrorText());
    }
    SSL_set_fd(_ssl, _fd);
    // A literal IP is matched against the certificate's IP entries and is not sent as SNI. A name
    // is sent as SNI and checked as the host name.
    if (isIpAddress(host)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(_ssl), host.c_str());
    } else {
        SSL_set_tlsext_host_name(_ssl, host.c_str());
        SSL_set1_host(_ssl, host.c_str());
    }
    // The handshake blocks on this socket, so these time-outs bound it.
    _setTimeouts(timeoutMs);
    if (SSL_connect(_ssl) != 1) {
        // A verification failure is reported as such, and the OpenSSL error queue is cleared so it
        // cannot leak into a later error text. Other failures take the queued text instead.
        const long verification = SSL_get_verify_result(_ssl);
        if (verification != X509_V_OK) {
            ERR_clear_error();
            throw ProxyError(ProxyError::Kind::kRefused,
                             "the certificate of " + host + " could not be verified (" +
                                 X509_verify_cert_error_string(verification) + ")");
        }
        const auto detail = TlsContext::takeErrorText();
        throw ProxyError(ProxyError::Kind::kRefused, "the TLS handshake with " + host + " failed" +
                                                         (detail.empty() ? "" : " (" + detail + ")"));
    }
}

std::size_t Connection::_receive(char* data, std::size_t size, int timeoutMs, int stopFd) {
    // Bytes OpenSSL has already decrypted are invisible to poll on the socket, so the wait is
    // skipped when SSL_pending reports some.
    if (_ssl == nullptr || SSL_pending(_ssl) == 0) {
        pollfd entries[2] = {{_fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        int ready;
        do {
            ready = ::poll(entries, stopFd >= 0 ? 2 : 1, timeoutMs);
        } while (ready < 0 && errno == EINTR);
        if (ready < 0) {
            failWithErrno("waiting for data failed", errno);
        }
        // A stop request wins over data that arrived at the same moment.
        if (stopFd >= 0 && (entries[1].revents & POLLIN) != 0) {
            throw ProxyError(ProxyError::Kind::kStopped, "the proxy is shutting down");
        }
        if (ready == 0) {
            throw ProxyError(ProxyError::Kind::kTimeout,
                             "nothing arrived within " + std::to_string(timeoutMs) + " ms");
        }
    }
    if (_ssl != nullptr) {
        _setTimeouts(timeoutMs);
        // SSL_read may need several records and blocks meanwhile, so the timeout set just above
        // backs it up; its int length caps the request at 1 GiB.
        const int got = SSL_read(_ssl, data, static_cast<int>(std::min<std::size_t>(size, 1 << 30)));
        if (got > 0) {
            return static_cast<std::size_t>(got);
        }
        const int error = SSL_get_error(_ssl, got);
        if (error == SSL_ERROR_ZERO_RETURN) {
            throw ProxyError(ProxyError::Kind::kClosed, "the connection was closed");
        }
        const auto detail = TlsContext::takeErrorText();
        throw ProxyError(ProxyError::Kind::kFailed,
                         "reading over TLS failed" + (detail.empty() ? "" : ": " + detail));
    }
    ssize_t got;
    do {
        got = ::recv(_fd, data, size, 0);
    } while (got < 0 && errno == EINTR);
    if (got == 0) {
        throw ProxyError(ProxyError::Kind::kClosed, "the connection was closed");
    }
    if (got < 0) {
        failWithErrno("reading failed", errno);
    }
    return static_cast<std::size_t>(got);
}

void Connection::readMore(std::string& out, int timeoutMs, int stopFd) {
    // Buffered bytes, left by readLine or given back by unread, are all handed over before the
    // socket is read again.
    if (hasBuffered()) {
        out.append(_buffer, _start, std::string::npos);
        _buffer.clear();
        _start = 0;
        return;
    }
    char chunk[16384];
    const auto got = _receive(chunk, sizeof chunk, timeoutMs, stopFd);
    out.append(chunk, got);
}

std::string Connection::readLine(std::size_t maxBytes, int timeoutMs, int stopFd) {
    for (;;) {
        const auto end = _buffer.find('\n', _start);
        if (end != std::string::npos) {
            // The line keeps its LF and any CR before it. _start moves past the line rather than
            // erasing it, so the rest is not shifted for each line.
            std::string line = _buffer.substr(_start, end + 1 - _start);
            _start = end + 1;
            if (_start == _buffer.size()) {
                _buffer.clear();
                _start = 0;
            }
            return line;
        }
        // Checked before each further read, so a peer that never sends LF cannot grow the buffer
        // without end.
        if (_buffer.size() - _start > maxBytes) {
            throw ProxyError(ProxyError::Kind::kFailed,
                             "a line longer than " + std::to_string(maxBytes) + " bytes arrived");
        }
        // Consumed bytes are dropped only when more must be read.
        if (_start > 0) {
            _buffer.erase(0, _start);
            _start = 0;
        }
        char chunk[16384];
        const auto got = _receive(chunk, sizeof chunk, timeoutMs, stopFd);
        _buffer.append(chunk, got);
    }
}

void Connection::unread(std::string_view bytes) {
    // Inserted at _start, so these bytes come before anything still unread.
    _buffer.insert(_start, bytes);
}

void Connection::write(std::string_view bytes) {
    while (!bytes.empty()) {
        if (_ssl != nullptr) {
            // SSL_write takes an int length, so a large buffer goes out in pieces of at most 1
            // GiB.
            const int sent =
                SSL_write(_ssl, bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 30)));
            if (sent <= 0) {
                const auto detail = TlsContext::takeErrorText();
                throw ProxyError(ProxyError::Kind::kFailed,
                                 "writing over TLS failed" + (detail.empty() ? "" : ": " + detail));
            }
            bytes.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising SIGPIPE
        // in the host process.
        const ssize_t sent = ::send(_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            failWithErrno("writing failed", errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

// shutdown, unlike close, keeps the descriptor valid for the owning thread while its blocked reads
// and writes return. Only the destructor closes it.
void Connection::abort() {
    ::shutdown(_fd, SHUT_RDWR);
}

}  // namespace interceptor
