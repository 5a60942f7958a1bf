#include "interceptor/ProxyServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "interceptor/AssertionLog.h"
#include "interceptor/ProxyError.h"
#include "interceptor/SocketOwners.h"

namespace interceptor {
namespace {

// Writes to a closed TLS peer raise SIGPIPE, which would end the application; the proxy's threads
// take errors instead. Threads inherit the mask from the acceptor.
void blockSigpipe() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// Resets fd to -1 so a second call, from stop and then the destructor, does nothing.
void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// "user alice (uid 1000)"; the number alone when the system does not know the user.
std::string describeUser(uid_t user) {
    // found stays null when the system has no entry or getpwuid_r fails, which gives "user uid N".
    std::string text = "uid " + std::to_string(user);
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(user, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
        return "user " + std::string(found->pw_name) + " (" + text + ")";
    }
    return "user " + text;
}

// Whether the client has closed its end already (a port probe): nothing is left to tell it.
bool peerHasLeft(int fd) {
    // A zero timeout only looks and never waits; POLLRDHUP reports a peer that shut its sending
    // side.
    pollfd entry{fd, POLLIN | POLLRDHUP, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

}  // namespace

ProxyServer::~ProxyServer() {
    // No grace: sessions still running are aborted at once; stop returns early if the server never
    // started or was already stopped.
    stop(0);
}

void ProxyServer::start(std::uint16_t port) {
    _listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (_listenFd < 0) {
        throw ProxyError(ProxyError::Kind::kFailed,
                         std::string("no socket for the proxy: ") + std::strerror(errno));
    }
    const int yes = 1;
    ::setsockopt(_listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(_listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(_listenFd, 64) != 0) {
        // errno is saved before closeFd, whose close may overwrite it.
        const int error = errno;
        closeFd(_listenFd);
        // EADDRINUSE and EACCES (a port not allowed) become kPortUnavailable so the caller can try
        // another port; any other failure is kFailed.
        const bool unavailable = error == EADDRINUSE || error == EACCES;
        throw ProxyError(unavailable ? ProxyError::Kind::kPortUnavailable : ProxyError::Kind::kFailed,
                         "the proxy cannot listen on 127.0.0.1 port " + std::to_string(port) + ": " +
                             std::strerror(error));
    }
    socklen_t size = sizeof address;
    ::getsockname(_listenFd, reinterpret_cast<sockaddr*>(&address), &size);
    _port = ntohs(address.sin_port);
    // The pipe is made only after the bind succeeds; stop tests its write end to know whether
    // start got this far.
    if (::pipe2(_stopPipe, O_CLOEXEC) != 0) {
        const int error = errno;
        closeFd(_listenFd);
        throw ProxyError(ProxyError::Kind::kFailed,
                         std::string("the proxy cannot start: ") + std::strerror(error));
    }
    _acceptor = std::thread([this] {
        // Runs before any session thread is created from this one.
        blockSigpipe();
        _accept();
    });
}

void ProxyServer::_accept() {
    for (;;) {
        // No timeout: only a connection or the stop byte wakes the loop.
        pollfd entries[2] = {{_listenFd, POLLIN, 0}, {_stopPipe[0], POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Any other poll failure ends accepting; stop still joins this thread.
            return;
        }
        // The stop byte wins over a pending connection, which is never accepted and goes away with
        // the listening socket.
        if ((entries[1].revents & POLLIN) != 0) {
            return;
        }
        sockaddr_in client{};
        socklen_t size = sizeof client;
        const int fd = ::accept4(_listenFd, reinterpret_cast<sockaddr*>(&client), &size, SOCK_CLOEXEC);
        // A failed accept is skipped and the loop waits for the next event.
        if (fd < 0) {
            continue;
        }
        // The local address, with the client's, identifies the connection for the owner lookup.
        sockaddr_in local{};
        size = sizeof local;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
        if (!_admit(fd, client, local)) {
            ::close(fd);
            continue;
        }
        // Ended sessions are joined and removed before counting, so they do not count toward
        // kMaxSessions.
        _reapFinished();
        const std::lock_guard lock(_mutex);
        // Over the limit the client gets a temporary POP3 error and is closed; MSG_NOSIGNAL keeps
        // a client that is gone from raising SIGPIPE.
        if (_sessions.size() >= kMaxSessions) {
            static constexpr char kBusy[] =
                "-ERR [SYS/TEMP] Yarrow Spam Filter: too many sessions at once\r\n";
            ::send(fd, kBusy, sizeof kBusy - 1, MSG_NOSIGNAL);
            ::close(fd);
            continue;
        }
        // std::list keeps each slot's address fixed while others are added or spliced out, so the
        // thread may hold &slot.
        auto& slot = _sessions.emplace_back();
        slot.session = std::make_unique<ProxySession>(_services, _stopPipe[0], fd, client, local);
        // The thread marks its slot done under _mutex and wakes stop; it is joined later by
        // _reapFinished or stop.
        slot.thread = std::thread([this, &slot] {
            slot.session->run();
            const std::lock_guard ended(_mutex);
            slot.done = true;
            _sessionEnded.notify_all();
        });
    }
}

bool ProxyServer::_admit(int fd, const sockaddr_in& client, const sockaddr_in& local) {
    const auto user = _services.owners.userOf(client.sin_addr.s_addr, ntohs(client.sin_port),
                                              local.sin_addr.s_addr, ntohs(local.sin_port));
    // Both sides are optionals, so an unknown user (nullopt) never equals the proxy's uid.
    if (user == _user) {
        return true;
    }
    // Only a connection whose user is unknown is dropped silently this way; one from a known other
    // user is always told and reported.
    if (!user && peerHasLeft(fd)) {
        return false;
    }
    // The socket is fresh, so the short answer fits its buffer and the send cannot block.
    const auto answer = user ? kOtherUser : kUnknownUser;
    ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    _reportRefusal(user, client);
    return false;
}

void ProxyServer::_reportRefusal(std::optional<uid_t> user, const sockaddr_in& client) {
    const auto now = std::chrono::steady_clock::now();
    // Keyed by refused uid, nullopt for unknown, so each has its own interval. A first refusal
    // always logs; later ones within kRefusalReportInterval only raise since, which the next
    // logged line mentions. Example: refusals at minutes 0, 3, 7 and 12 log at 0 and at 12, the
    // second line saying 2 more.
    const auto [entry, isNew] = _refusals.try_emplace(user);
    auto& refusals = entry->second;
    if (!isNew && now - refusals.reported < kRefusalReportInterval) {
        ++refusals.since;
        return;
    }
    // The "?" remains if inet_ntop fails.
    char address[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(AF_INET, &client.sin_addr, address, sizeof address);
    std::string text = "refused a connection from " + std::string(address) + " port " +
                       std::to_string(ntohs(client.sin_port)) + ": ";
    text +=
        user ? "it comes from " + describeUser(*user) + ", and this mail proxy serves only " +
                   describeUser(_user)
             : "the user it comes from cannot be told (its socket is not listed as open in /proc/net/tcp), "
               "and this mail proxy serves only " +
                   describeUser(_user);
    if (refusals.since > 0) {
        text += " (and " + std::to_string(refusals.since) + " more like it since the last report)";
    }
    _services.log.report(text);
    refusals.reported = now;
    refusals.since = 0;
}

void ProxyServer::_reapFinished() {
    // Done slots move to this local list under the lock; their threads are joined after the lock
    // is released, and the slots are destroyed with the list.
    std::list<Slot> finished;
    {
        const std::lock_guard lock(_mutex);
        for (auto slot = _sessions.begin(); slot != _sessions.end();) {
            // next is taken before the splice, which moves the node into finished.
            const auto next = std::next(slot);
            if (slot->done) {
                finished.splice(finished.end(), _sessions, slot);
            }
            slot = next;
        }
    }
    for (auto& slot : finished) {
        slot.thread.join();
    }
}

void ProxyServer::stop(int graceMs) {
    // A write end of -1 means never started or already stopped, so the destructor's call after an
    // explicit stop does nothing.
    if (_stopPipe[1] < 0) {
        return;
    }
    const char wake = 1;
    // Retries only on EINTR; the byte is never read here, so the read end stays readable for the
    // acceptor and the sessions given it.
    while (::write(_stopPipe[1], &wake, 1) < 0 && errno == EINTR) {
    }
    // Joined first, so no slot can be added while the sessions are waited for.
    _acceptor.join();
    {
        std::unique_lock lock(_mutex);
        const auto allDone = [this] {
            for (const auto& slot : _sessions) {
                if (!slot.done) {
                    return false;
                }
            }
            return true;
        };
        // wait_for with a predicate returns false only if a session is still running when graceMs
        // runs out; those are aborted, which breaks their connections.
        if (!_sessionEnded.wait_for(lock, std::chrono::milliseconds(graceMs), allDone)) {
            for (auto& slot : _sessions) {
                if (!slot.done) {
                    slot.session->abort();
                }
            }
        }
    }
    // Every thread is joined before the pipe closes, since sessions still hold its read end.
    for (auto& slot : _sessions) {
        slot.thread.join();
    }
    _sessions.clear();
    closeFd(_listenFd);
    closeFd(_stopPipe[0]);
    closeFd(_stopPipe[1]);
}

}  // namespace interceptor
