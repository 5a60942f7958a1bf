// The preload hook yarrow-hook.so: the C library's socket calls and the plaintext calls of OpenSSL,
// GnuTLS and NSPR, interposed in e-mail programs started through yarrow-run (docs/hook.md). A call on
// a descriptor that is not a followed POP3 connection goes straight to the real function after one
// atomic load; nothing else happens in a process that makes no connection to a POP3 port. The TLS
// libraries are never linked: their real functions are looked up when the program calls them, so a
// program that has none never loads one.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <string>

#include "interceptor/hook/HookRuntime.h"
#include "interceptor/hook/HookedSocket.h"
#include "interceptor/hook/RealCalls.h"

#define HOOK_EXPORT extern "C" __attribute__((visibility("default")))

// The TLS libraries' calls, declared here with opaque handles: their headers are not needed.
HOOK_EXPORT int SSL_read(void* ssl, void* buffer, int size);
HOOK_EXPORT int SSL_read_ex(void* ssl, void* buffer, size_t size, size_t* count);
HOOK_EXPORT int SSL_peek(void* ssl, void* buffer, int size);
HOOK_EXPORT int SSL_peek_ex(void* ssl, void* buffer, size_t size, size_t* count);
HOOK_EXPORT int SSL_write(void* ssl, const void* buffer, int size);
HOOK_EXPORT int SSL_write_ex(void* ssl, const void* buffer, size_t size, size_t* count);
HOOK_EXPORT int SSL_pending(const void* ssl);
HOOK_EXPORT int SSL_has_pending(const void* ssl);
extern "C" int SSL_get_fd(const void* ssl);
HOOK_EXPORT ssize_t gnutls_record_recv(void* session, void* buffer, size_t size);
HOOK_EXPORT ssize_t gnutls_record_send(void* session, const void* buffer, size_t size);
HOOK_EXPORT size_t gnutls_record_check_pending(void* session);
extern "C" int gnutls_transport_get_int(void* session);
HOOK_EXPORT int PR_Read(void* fd, void* buffer, int size);
HOOK_EXPORT int PR_Recv(void* fd, void* buffer, int size, int flags, std::uint32_t timeout);
HOOK_EXPORT int PR_Write(void* fd, const void* buffer, int size);
HOOK_EXPORT int PR_Send(void* fd, const void* buffer, int size, int flags, std::uint32_t timeout);
HOOK_EXPORT int PR_Available(void* fd);
extern "C" int PR_FileDesc2NativeHandle(void* fd);
// The C library's checked variants, which programs built with _FORTIFY_SOURCE call instead.
HOOK_EXPORT ssize_t __read_chk(int fd, void* buffer, size_t size, size_t bufferSize);
HOOK_EXPORT ssize_t __recv_chk(int fd, void* buffer, size_t size, size_t bufferSize, int flags);
HOOK_EXPORT ssize_t __recvfrom_chk(int fd, void* buffer, size_t size, size_t bufferSize, int flags,
                                   sockaddr* from, socklen_t* fromSize);
HOOK_EXPORT int __poll_chk(pollfd* fds, nfds_t count, int timeoutMs, size_t fdsSize);

namespace interceptor::hook {
namespace {

constexpr int kMaxFds = 65536;
constexpr int kPrMsgPeek = 0x2;
constexpr std::uint32_t kPrIntervalNoTimeout = 0xffffffffU;

std::atomic<HookedSocket*> gSockets[kMaxFds];
std::atomic<int> gFollowed{0};  // live entries of gSockets
std::atomic<int> gHighestFd{-1};

// The next definition of `name` after this library: the real function.
template <typename Function>
Function realFunction(std::atomic<void*>& slot, const char* name) {
    void* found = slot.load(std::memory_order_acquire);
    if (found == nullptr) {
        found = ::dlsym(RTLD_NEXT, name);
        slot.store(found, std::memory_order_release);
    }
    return reinterpret_cast<Function>(found);
}
#define REAL(function)                                                                    \
    ([] {                                                                                 \
        static std::atomic<void*> slot{nullptr};                                          \
        return ::interceptor::hook::realFunction<decltype(&::function)>(slot, #function); \
    }())

HookedSocket* followed(int fd) {
    if (gFollowed.load(std::memory_order_relaxed) == 0 || fd < 0 || fd >= kMaxFds) {
        return nullptr;
    }
    return gSockets[fd].load(std::memory_order_acquire);
}

void forget(int fd) {
    if (fd < 0 || fd >= kMaxFds) {
        return;
    }
    if (HookedSocket* old = gSockets[fd].exchange(nullptr)) {
        gFollowed.fetch_sub(1);
        delete old;
    }
}

void install(int fd, HookedSocket* socket) {
    if (HookedSocket* old = gSockets[fd].exchange(socket)) {
        delete old;
    } else {
        gFollowed.fetch_add(1);
    }
    int highest = gHighestFd.load();
    while (fd > highest && !gHighestFd.compare_exchange_weak(highest, fd)) {
    }
}

// A new TCP connection to a POP3 port is followed from its first byte.
void considerFollowing(int fd, const sockaddr* address, socklen_t size) {
    if (address == nullptr || fd < 0 || fd >= kMaxFds) {
        return;
    }
    std::uint16_t port = 0;
    char text[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET && size >= sizeof(sockaddr_in)) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        port = ntohs(v4->sin_port);
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    } else if (address->sa_family == AF_INET6 && size >= sizeof(sockaddr_in6)) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        port = ntohs(v6->sin6_port);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    } else {
        return;
    }
    int type = 0;
    socklen_t typeSize = sizeof type;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeSize) != 0 || type != SOCK_STREAM) {
        return;
    }
    try {
        auto& runtime = HookRuntime::instance();
        if (runtime.settings().isPop3Port(port)) {
            install(fd, new HookedSocket(fd, std::string(text) + " port " + std::to_string(port),
                                         runtime.settings().maxMessageBytes, runtime));
        }
    } catch (...) {
        // Without memory the connection is simply not followed.
    }
}

// The bytes of `vector` that a write of `count` bytes took, to `socket`.
void sentVector(HookedSocket& socket, const iovec* vector, int pieces, ssize_t count) {
    for (int i = 0; i < pieces && count > 0; ++i) {
        const auto take = std::min(static_cast<std::size_t>(count), vector[i].iov_len);
        socket.sent(HookedSocket::Level::kSocket,
                    std::string_view(static_cast<const char*>(vector[i].iov_base), take));
        count -= static_cast<ssize_t>(take);
    }
}

void sentPlain(int fd, const void* buffer, ssize_t count) {
    if (count > 0) {
        if (HookedSocket* socket = followed(fd)) {
            const int saved = errno;
            socket->sent(HookedSocket::Level::kSocket,
                         std::string_view(static_cast<const char*>(buffer), count));
            errno = saved;
        }
    }
}

class SocketReader : public Reader {
  public:
    SocketReader(int fd, int flags) : _fd(fd), _flags(flags) {}
    ssize_t read(char* buffer, std::size_t size, bool peek) override {
        if (!peek && _flags == 0) {
            return REAL(read)(_fd, buffer, size);
        }
        return REAL(recv)(_fd, buffer, size, _flags | (peek ? MSG_PEEK : 0));
    }
    bool buffered() override { return false; }

  private:
    int _fd;
    int _flags;
};

ssize_t readPlain(HookedSocket& socket, int fd, void* buffer, std::size_t size, int flags) {
    SocketReader reader(fd, flags & ~MSG_PEEK);
    return socket.read(HookedSocket::Level::kSocket, reader, static_cast<char*>(buffer), size,
                       (flags & MSG_PEEK) != 0);
}

bool holdsFor(int fd) {
    const HookedSocket* socket = followed(fd);
    return socket != nullptr && socket->ready() > 0;
}

constexpr short kReadable = POLLIN | POLLRDNORM;

// poll and ppoll: a descriptor with held bytes is readable now; the others are asked without waiting.
template <typename RealPoll>
int pollWithHeld(pollfd* fds, nfds_t count, RealPoll realPoll) {
    bool any = false;
    for (nfds_t i = 0; i < count && !any; ++i) {
        any = (fds[i].events & kReadable) != 0 && holdsFor(fds[i].fd);
    }
    if (!any) {
        return realPoll(true);
    }
    int result = realPoll(false);
    if (result < 0) {
        result = 0;
        for (nfds_t i = 0; i < count; ++i) {
            fds[i].revents = 0;
        }
    }
    for (nfds_t i = 0; i < count; ++i) {
        if ((fds[i].events & kReadable) != 0 && holdsFor(fds[i].fd)) {
            if (fds[i].revents == 0) {
                ++result;
            }
            fds[i].revents = static_cast<short>(fds[i].revents | (fds[i].events & kReadable));
        }
    }
    return result;
}

template <typename RealSelect>
int selectWithHeld(int count, fd_set* readable, fd_set* writable, fd_set* failed, RealSelect realSelect) {
    fd_set held;
    FD_ZERO(&held);
    bool any = false;
    for (int fd = 0; readable != nullptr && fd < count && fd < FD_SETSIZE; ++fd) {
        if (FD_ISSET(fd, readable) && holdsFor(fd)) {
            FD_SET(fd, &held);
            any = true;
        }
    }
    if (!any) {
        return realSelect(true);
    }
    int result = realSelect(false);
    if (result < 0) {
        result = 0;
        FD_ZERO(readable);
        if (writable != nullptr) {
            FD_ZERO(writable);
        }
        if (failed != nullptr) {
            FD_ZERO(failed);
        }
    }
    for (int fd = 0; fd < count && fd < FD_SETSIZE; ++fd) {
        if (FD_ISSET(fd, &held) && !FD_ISSET(fd, readable)) {
            FD_SET(fd, readable);
            ++result;
        }
    }
    return result;
}

template <typename RealWait>
int epollWithHeld(int epollFd, epoll_event* events, int maxEvents, RealWait realWait) {
    epoll_event heldEvents[16];
    int held = 0;
    const int highest = std::min(gHighestFd.load(), kMaxFds - 1);
    for (int fd = 0; fd <= highest && held < 16; ++fd) {
        const HookedSocket* socket = followed(fd);
        if (socket == nullptr || socket->ready() == 0) {
            continue;
        }
        for (const auto& watch : socket->watches) {
            if (watch.epollFd == epollFd && (watch.event.events & EPOLLIN) != 0 && held < 16) {
                heldEvents[held++] = epoll_event{EPOLLIN, watch.event.data};
            }
        }
    }
    if (held == 0 || maxEvents <= 0) {
        return realWait(true);
    }
    int result = realWait(false);
    if (result < 0) {
        result = 0;
    }
    for (int i = 0; i < held; ++i) {
        bool merged = false;
        for (int j = 0; j < result && !merged; ++j) {
            if (events[j].data.u64 == heldEvents[i].data.u64) {
                events[j].events |= EPOLLIN;
                merged = true;
            }
        }
        if (!merged && result < maxEvents) {
            events[result++] = heldEvents[i];
        }
    }
    return result;
}

// ---- TLS libraries -------------------------------------------------------------------------------

HookedSocket* followedTls(int fd) {
    HookedSocket* socket = followed(fd);
    return socket != nullptr && socket->follows(HookedSocket::Level::kTls) ? socket : nullptr;
}

int withHeld(int pending, std::size_t held) {
    return static_cast<int>(
        std::min<std::size_t>(static_cast<std::size_t>(std::max(pending, 0)) + held, INT_MAX));
}

int clampToInt(std::size_t size) {
    return static_cast<int>(std::min<std::size_t>(size, INT_MAX));
}

class OpenSslReader : public Reader {
  public:
    explicit OpenSslReader(void* ssl) : _ssl(ssl) {}
    ssize_t read(char* buffer, std::size_t size, bool peek) override {
        return peek ? REAL(SSL_peek)(_ssl, buffer, clampToInt(size))
                    : REAL(SSL_read)(_ssl, buffer, clampToInt(size));
    }
    bool buffered() override { return REAL(SSL_pending)(_ssl) > 0; }

  private:
    void* _ssl;
};

HookedSocket* followedSsl(const void* ssl) {
    if (gFollowed.load(std::memory_order_relaxed) == 0 || ssl == nullptr) {
        return nullptr;
    }
    return followedTls(REAL(SSL_get_fd)(ssl));
}

class GnutlsReader : public Reader {
  public:
    explicit GnutlsReader(void* session) : _session(session) {}
    ssize_t read(char* buffer, std::size_t size, bool /*peek: GnuTLS has none*/) override {
        return REAL(gnutls_record_recv)(_session, buffer, size);
    }
    bool buffered() override { return REAL(gnutls_record_check_pending)(_session) > 0; }

  private:
    void* _session;
};

HookedSocket* followedGnutls(void* session) {
    if (gFollowed.load(std::memory_order_relaxed) == 0 || session == nullptr) {
        return nullptr;
    }
    return followedTls(REAL(gnutls_transport_get_int)(session));
}

class NsprReader : public Reader {
  public:
    NsprReader(void* fd, int flags, std::uint32_t timeout, bool viaRecv)
        : _fd(fd), _flags(flags), _timeout(timeout), _viaRecv(viaRecv) {}
    ssize_t read(char* buffer, std::size_t size, bool peek) override {
        if (!peek && !_viaRecv) {
            return REAL(PR_Read)(_fd, buffer, clampToInt(size));
        }
        return REAL(PR_Recv)(_fd, buffer, clampToInt(size), _flags | (peek ? kPrMsgPeek : 0), _timeout);
    }
    bool buffered() override { return REAL(PR_Available)(_fd) > 0; }

  private:
    void* _fd;
    int _flags;
    std::uint32_t _timeout;
    bool _viaRecv;
};

HookedSocket* followedNspr(void* fd) {
    if (gFollowed.load(std::memory_order_relaxed) == 0 || fd == nullptr) {
        return nullptr;
    }
    return followedTls(REAL(PR_FileDesc2NativeHandle)(fd));
}

void sentTls(HookedSocket* socket, const void* buffer, std::size_t count) {
    if (socket != nullptr && count > 0) {
        const int saved = errno;
        socket->sent(HookedSocket::Level::kTls, std::string_view(static_cast<const char*>(buffer), count));
        errno = saved;
    }
}

}  // namespace

int realPoll(pollfd* fds, nfds_t count, int timeoutMs) {
    return REAL(poll)(fds, count, timeoutMs);
}

}  // namespace interceptor::hook

using interceptor::hook::followed;
using interceptor::hook::HookedSocket;

// ---- Sockets ----------------------------------------------------------------------------------------

HOOK_EXPORT int connect(int fd, const sockaddr* address, socklen_t size) {
    const int result = REAL(connect)(fd, address, size);
    if (result == 0 || errno == EINPROGRESS) {
        const int saved = errno;
        interceptor::hook::considerFollowing(fd, address, size);
        errno = saved;
    }
    return result;
}

HOOK_EXPORT int close(int fd) {
    if (followed(fd) != nullptr) {
        interceptor::hook::forget(fd);
    }
    return REAL(close)(fd);
}

HOOK_EXPORT int dup2(int from, int to) {
    const int result = REAL(dup2)(from, to);
    if (result >= 0 && from != to && followed(to) != nullptr) {
        interceptor::hook::forget(to);
    }
    return result;
}

HOOK_EXPORT int dup3(int from, int to, int flags) {
    const int result = REAL(dup3)(from, to, flags);
    if (result >= 0 && followed(to) != nullptr) {
        interceptor::hook::forget(to);
    }
    return result;
}

HOOK_EXPORT ssize_t read(int fd, void* buffer, size_t size) {
    HookedSocket* socket = followed(fd);
    if (socket == nullptr || !socket->follows(HookedSocket::Level::kSocket)) {
        return REAL(read)(fd, buffer, size);
    }
    return interceptor::hook::readPlain(*socket, fd, buffer, size, 0);
}

HOOK_EXPORT ssize_t recv(int fd, void* buffer, size_t size, int flags) {
    HookedSocket* socket = followed(fd);
    if (socket == nullptr || !socket->follows(HookedSocket::Level::kSocket)) {
        return REAL(recv)(fd, buffer, size, flags);
    }
    return interceptor::hook::readPlain(*socket, fd, buffer, size, flags);
}

HOOK_EXPORT ssize_t recvfrom(int fd, void* buffer, size_t size, int flags, sockaddr* from,
                             socklen_t* fromSize) {
    HookedSocket* socket = followed(fd);
    if (socket == nullptr || !socket->follows(HookedSocket::Level::kSocket)) {
        return REAL(recvfrom)(fd, buffer, size, flags, from, fromSize);
    }
    if (fromSize != nullptr) {
        *fromSize = 0;  // a connected stream socket names no sender
    }
    return interceptor::hook::readPlain(*socket, fd, buffer, size, flags);
}

HOOK_EXPORT ssize_t readv(int fd, const iovec* vector, int pieces) {
    HookedSocket* socket = followed(fd);
    if (socket == nullptr || !socket->follows(HookedSocket::Level::kSocket)) {
        return REAL(readv)(fd, vector, pieces);
    }
    // A stream may return fewer bytes than asked: the first piece with room is filled.
    for (int i = 0; i < pieces; ++i) {
        if (vector[i].iov_len > 0) {
            return interceptor::hook::readPlain(*socket, fd, vector[i].iov_base, vector[i].iov_len, 0);
        }
    }
    return 0;
}

HOOK_EXPORT ssize_t recvmsg(int fd, msghdr* message, int flags) {
    HookedSocket* socket = followed(fd);
    if (socket == nullptr || message == nullptr || !socket->follows(HookedSocket::Level::kSocket)) {
        return REAL(recvmsg)(fd, message, flags);
    }
    message->msg_controllen = 0;
    message->msg_flags = 0;
    message->msg_namelen = 0;
    for (std::size_t i = 0; i < message->msg_iovlen; ++i) {
        if (message->msg_iov[i].iov_len > 0) {
            return interceptor::hook::readPlain(*socket, fd, message->msg_iov[i].iov_base,
                                                message->msg_iov[i].iov_len, flags);
        }
    }
    return 0;
}

HOOK_EXPORT ssize_t __read_chk(int fd, void* buffer, size_t size, size_t bufferSize) {
    if (size > bufferSize) {
        return REAL(__read_chk)(fd, buffer, size, bufferSize);  // reports the overflow as it would
    }
    return read(fd, buffer, size);
}

HOOK_EXPORT ssize_t __recv_chk(int fd, void* buffer, size_t size, size_t bufferSize, int flags) {
    if (size > bufferSize) {
        return REAL(__recv_chk)(fd, buffer, size, bufferSize, flags);
    }
    return recv(fd, buffer, size, flags);
}

HOOK_EXPORT ssize_t __recvfrom_chk(int fd, void* buffer, size_t size, size_t bufferSize, int flags,
                                   sockaddr* from, socklen_t* fromSize) {
    if (size > bufferSize) {
        return REAL(__recvfrom_chk)(fd, buffer, size, bufferSize, flags, from, fromSize);
    }
    return recvfrom(fd, buffer, size, flags, from, fromSize);
}

HOOK_EXPORT ssize_t write(int fd, const void* buffer, size_t size) {
    const ssize_t result = REAL(write)(fd, buffer, size);
    interceptor::hook::sentPlain(fd, buffer, result);
    return result;
}

HOOK_EXPORT ssize_t send(int fd, const void* buffer, size_t size, int flags) {
    const ssize_t result = REAL(send)(fd, buffer, size, flags);
    interceptor::hook::sentPlain(fd, buffer, result);
    return result;
}

HOOK_EXPORT ssize_t sendto(int fd, const void* buffer, size_t size, int flags, const sockaddr* to,
                           socklen_t toSize) {
    const ssize_t result = REAL(sendto)(fd, buffer, size, flags, to, toSize);
    interceptor::hook::sentPlain(fd, buffer, result);
    return result;
}

HOOK_EXPORT ssize_t writev(int fd, const iovec* vector, int pieces) {
    const ssize_t result = REAL(writev)(fd, vector, pieces);
    if (HookedSocket* socket = result > 0 ? followed(fd) : nullptr) {
        const int saved = errno;
        interceptor::hook::sentVector(*socket, vector, pieces, result);
        errno = saved;
    }
    return result;
}

HOOK_EXPORT ssize_t sendmsg(int fd, const msghdr* message, int flags) {
    const ssize_t result = REAL(sendmsg)(fd, message, flags);
    if (HookedSocket* socket = result > 0 && message != nullptr ? followed(fd) : nullptr) {
        const int saved = errno;
        interceptor::hook::sentVector(*socket, message->msg_iov, static_cast<int>(message->msg_iovlen),
                                      result);
        errno = saved;
    }
    return result;
}

// ---- Waiting ----------------------------------------------------------------------------------------

HOOK_EXPORT int poll(pollfd* fds, nfds_t count, int timeoutMs) {
    if (interceptor::hook::gFollowed.load(std::memory_order_relaxed) == 0) {
        return REAL(poll)(fds, count, timeoutMs);
    }
    return interceptor::hook::pollWithHeld(
        fds, count, [&](bool wait) { return REAL(poll)(fds, count, wait ? timeoutMs : 0); });
}

HOOK_EXPORT int __poll_chk(pollfd* fds, nfds_t count, int timeoutMs, size_t fdsSize) {
    if (count > fdsSize / sizeof(pollfd)) {
        return REAL(__poll_chk)(fds, count, timeoutMs, fdsSize);
    }
    return poll(fds, count, timeoutMs);
}

HOOK_EXPORT int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
    if (interceptor::hook::gFollowed.load(std::memory_order_relaxed) == 0) {
        return REAL(ppoll)(fds, count, timeout, mask);
    }
    return interceptor::hook::pollWithHeld(fds, count, [&](bool wait) {
        const timespec zero{0, 0};
        return REAL(ppoll)(fds, count, wait ? timeout : &zero, mask);
    });
}

HOOK_EXPORT int select(int count, fd_set* readable, fd_set* writable, fd_set* failed, timeval* timeout) {
    if (interceptor::hook::gFollowed.load(std::memory_order_relaxed) == 0 || readable == nullptr) {
        return REAL(select)(count, readable, writable, failed, timeout);
    }
    return interceptor::hook::selectWithHeld(count, readable, writable, failed, [&](bool wait) {
        timeval zero{0, 0};
        return REAL(select)(count, readable, writable, failed, wait ? timeout : &zero);
    });
}

HOOK_EXPORT int pselect(int count, fd_set* readable, fd_set* writable, fd_set* failed,
                        const timespec* timeout, const sigset_t* mask) {
    if (interceptor::hook::gFollowed.load(std::memory_order_relaxed) == 0 || readable == nullptr) {
        return REAL(pselect)(count, readable, writable, failed, timeout, mask);
    }
    return interceptor::hook::selectWithHeld(count, readable, writable, failed, [&](bool wait) {
        const timespec zero{0, 0};
        return REAL(pselect)(count, readable, writable, failed, wait ? timeout : &zero, mask);
    });
}

HOOK_EXPORT int epoll_ctl(int epollFd, int operation, int fd, epoll_event* event) {
    const int result = REAL(epoll_ctl)(epollFd, operation, fd, event);
    if (result == 0) {
        if (HookedSocket* socket = followed(fd)) {
            socket->watch(epollFd, event, operation);
        }
    }
    return result;
}

HOOK_EXPORT int epoll_wait(int epollFd, epoll_event* events, int maxEvents, int timeoutMs) {
    if (interceptor::hook::gFollowed.load(std::memory_order_relaxed) == 0) {
        return REAL(epoll_wait)(epollFd, events, maxEvents, timeoutMs);
    }
    return interceptor::hook::epollWithHeld(epollFd, events, maxEvents, [&](bool wait) {
        return REAL(epoll_wait)(epollFd, events, maxEvents, wait ? timeoutMs : 0);
    });
}

HOOK_EXPORT int epoll_pwait(int epollFd, epoll_event* events, int maxEvents, int timeoutMs,
                            const sigset_t* mask) {
    if (interceptor::hook::gFollowed.load(std::memory_order_relaxed) == 0) {
        return REAL(epoll_pwait)(epollFd, events, maxEvents, timeoutMs, mask);
    }
    return interceptor::hook::epollWithHeld(epollFd, events, maxEvents, [&](bool wait) {
        return REAL(epoll_pwait)(epollFd, events, maxEvents, wait ? timeoutMs : 0, mask);
    });
}

// ---- OpenSSL ----------------------------------------------------------------------------------------

HOOK_EXPORT int SSL_read(void* ssl, void* buffer, int size) {
    HookedSocket* socket = interceptor::hook::followedSsl(ssl);
    if (socket == nullptr || size <= 0) {
        return REAL(SSL_read)(ssl, buffer, size);
    }
    interceptor::hook::OpenSslReader reader(ssl);
    return static_cast<int>(socket->read(HookedSocket::Level::kTls, reader, static_cast<char*>(buffer),
                                         static_cast<std::size_t>(size), false));
}

HOOK_EXPORT int SSL_peek(void* ssl, void* buffer, int size) {
    HookedSocket* socket = interceptor::hook::followedSsl(ssl);
    if (socket == nullptr || size <= 0) {
        return REAL(SSL_peek)(ssl, buffer, size);
    }
    interceptor::hook::OpenSslReader reader(ssl);
    return static_cast<int>(socket->read(HookedSocket::Level::kTls, reader, static_cast<char*>(buffer),
                                         static_cast<std::size_t>(size), true));
}

HOOK_EXPORT int SSL_read_ex(void* ssl, void* buffer, size_t size, size_t* count) {
    HookedSocket* socket = interceptor::hook::followedSsl(ssl);
    if (socket == nullptr || size == 0) {
        return REAL(SSL_read_ex)(ssl, buffer, size, count);
    }
    interceptor::hook::OpenSslReader reader(ssl);
    const ssize_t got =
        socket->read(HookedSocket::Level::kTls, reader, static_cast<char*>(buffer), size, false);
    if (count != nullptr) {
        *count = got > 0 ? static_cast<size_t>(got) : 0;
    }
    return got > 0 ? 1 : 0;
}

HOOK_EXPORT int SSL_peek_ex(void* ssl, void* buffer, size_t size, size_t* count) {
    HookedSocket* socket = interceptor::hook::followedSsl(ssl);
    if (socket == nullptr || size == 0) {
        return REAL(SSL_peek_ex)(ssl, buffer, size, count);
    }
    interceptor::hook::OpenSslReader reader(ssl);
    const ssize_t got =
        socket->read(HookedSocket::Level::kTls, reader, static_cast<char*>(buffer), size, true);
    if (count != nullptr) {
        *count = got > 0 ? static_cast<size_t>(got) : 0;
    }
    return got > 0 ? 1 : 0;
}

HOOK_EXPORT int SSL_write(void* ssl, const void* buffer, int size) {
    const int result = REAL(SSL_write)(ssl, buffer, size);
    if (result > 0) {
        interceptor::hook::sentTls(interceptor::hook::followedSsl(ssl), buffer,
                                   static_cast<std::size_t>(result));
    }
    return result;
}

HOOK_EXPORT int SSL_write_ex(void* ssl, const void* buffer, size_t size, size_t* count) {
    const int result = REAL(SSL_write_ex)(ssl, buffer, size, count);
    if (result == 1 && count != nullptr) {
        interceptor::hook::sentTls(interceptor::hook::followedSsl(ssl), buffer, *count);
    }
    return result;
}

HOOK_EXPORT int SSL_pending(const void* ssl) {
    const int pending = REAL(SSL_pending)(ssl);
    const HookedSocket* socket = interceptor::hook::followedSsl(ssl);
    return socket == nullptr ? pending : interceptor::hook::withHeld(pending, socket->ready());
}

HOOK_EXPORT int SSL_has_pending(const void* ssl) {
    const HookedSocket* socket = interceptor::hook::followedSsl(ssl);
    return (socket != nullptr && socket->ready() > 0) ? 1 : REAL(SSL_has_pending)(ssl);
}

// ---- GnuTLS -----------------------------------------------------------------------------------------

HOOK_EXPORT ssize_t gnutls_record_recv(void* session, void* buffer, size_t size) {
    HookedSocket* socket = interceptor::hook::followedGnutls(session);
    if (socket == nullptr || size == 0) {
        return REAL(gnutls_record_recv)(session, buffer, size);
    }
    interceptor::hook::GnutlsReader reader(session);
    return socket->read(HookedSocket::Level::kTls, reader, static_cast<char*>(buffer), size, false);
}

HOOK_EXPORT ssize_t gnutls_record_send(void* session, const void* buffer, size_t size) {
    const ssize_t result = REAL(gnutls_record_send)(session, buffer, size);
    if (result > 0) {
        interceptor::hook::sentTls(interceptor::hook::followedGnutls(session), buffer,
                                   static_cast<std::size_t>(result));
    }
    return result;
}

HOOK_EXPORT size_t gnutls_record_check_pending(void* session) {
    const size_t pending = REAL(gnutls_record_check_pending)(session);
    const HookedSocket* socket = interceptor::hook::followedGnutls(session);
    return socket == nullptr ? pending : pending + socket->ready();
}

// ---- NSPR (Thunderbird and other NSS programs) ------------------------------------------------------
// The calls on a TLS descriptor (NSS's layer on top) carry the plaintext; on a plain one they end in
// the C library's calls above, where the conversation is followed instead.

HOOK_EXPORT int PR_Read(void* fd, void* buffer, int size) {
    HookedSocket* socket = interceptor::hook::followedNspr(fd);
    if (socket == nullptr || size <= 0) {
        return REAL(PR_Read)(fd, buffer, size);
    }
    interceptor::hook::NsprReader reader(fd, 0, interceptor::hook::kPrIntervalNoTimeout, false);
    return static_cast<int>(socket->read(HookedSocket::Level::kTls, reader, static_cast<char*>(buffer),
                                         static_cast<std::size_t>(size), false));
}

HOOK_EXPORT int PR_Recv(void* fd, void* buffer, int size, int flags, std::uint32_t timeout) {
    HookedSocket* socket = interceptor::hook::followedNspr(fd);
    if (socket == nullptr || size <= 0) {
        return REAL(PR_Recv)(fd, buffer, size, flags, timeout);
    }
    interceptor::hook::NsprReader reader(fd, flags & ~interceptor::hook::kPrMsgPeek, timeout, true);
    return static_cast<int>(socket->read(HookedSocket::Level::kTls, reader, static_cast<char*>(buffer),
                                         static_cast<std::size_t>(size),
                                         (flags & interceptor::hook::kPrMsgPeek) != 0));
}

HOOK_EXPORT int PR_Write(void* fd, const void* buffer, int size) {
    const int result = REAL(PR_Write)(fd, buffer, size);
    if (result > 0) {
        interceptor::hook::sentTls(interceptor::hook::followedNspr(fd), buffer,
                                   static_cast<std::size_t>(result));
    }
    return result;
}

HOOK_EXPORT int PR_Send(void* fd, const void* buffer, int size, int flags, std::uint32_t timeout) {
    const int result = REAL(PR_Send)(fd, buffer, size, flags, timeout);
    if (result > 0) {
        interceptor::hook::sentTls(interceptor::hook::followedNspr(fd), buffer,
                                   static_cast<std::size_t>(result));
    }
    return result;
}

HOOK_EXPORT int PR_Available(void* fd) {
    const int available = REAL(PR_Available)(fd);
    const HookedSocket* socket = interceptor::hook::followedNspr(fd);
    return socket == nullptr || available < 0 ? available
                                              : interceptor::hook::withHeld(available, socket->ready());
}
