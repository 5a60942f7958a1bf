#include "interceptor/VerdictClient.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace interceptor {
namespace {

using Clock = std::chrono::steady_clock;

std::string errorText(const std::string& what, int error) {
    return what + ": " + std::strerror(error) + " (error code " + std::to_string(error) + ")";
}

class Socket {
  public:
    Socket() : _fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {}
    ~Socket() {
        if (_fd >= 0) {
            ::close(_fd);
        }
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return _fd; }

  private:
    int _fd;
};

// Milliseconds left until `deadline`, at least 0.
int remaining(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on the socket; an empty text means ready.
std::string waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, remaining(deadline));
        if (ready > 0) {
            return {};
        }
        if (ready == 0) {
            return "no verdict within the deadline";
        }
        if (errno != EINTR) {
            return errorText("waiting for the application failed", errno);
        }
    }
}

std::string sendAll(int fd, std::string_view bytes, Clock::time_point deadline) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return errorText("sending the message to the application failed", errno);
        }
        if (auto problem = waitFor(fd, POLLOUT, deadline); !problem.empty()) {
            return problem;
        }
    }
    return {};
}

void putLittleEndian(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

}  // namespace

std::string VerdictClient::socketPathFor(std::uint64_t windowHandle) {
    // The application's own rule (docs/delivery-protocol.md): $XDG_RUNTIME_DIR, else the user's private
    // session folder /run/user/<uid>, else a private folder in /tmp.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string session = "/run/user/" + std::to_string(::getuid());
    struct stat status {};
    std::string folder;
    if (runtime != nullptr && runtime[0] == '/') {
        folder = std::string(runtime) + "/yarrowspamfilter";
    } else if (::lstat(session.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
               status.st_uid == ::getuid() && (status.st_mode & 077) == 0) {
        folder = session + "/yarrowspamfilter";
    } else {
        folder = "/tmp/yarrowspamfilter-" + std::to_string(::getuid());
    }
    return folder + "/" + std::to_string(windowHandle) + ".sock";
}

VerdictClient::Answer VerdictClient::ask(std::string_view reply) const {
    const auto deadline = Clock::now() + std::chrono::milliseconds(_timeoutMs);
    if (reply.size() > 0xFFFFFFFFu) {
        return {Verdict::kPass, "the message is too large for one frame"};
    }
    Socket socket;
    if (socket.fd() < 0) {
        return {Verdict::kPass, errorText("no socket for the application", errno)};
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (_socketPath.size() >= sizeof address.sun_path) {
        return {Verdict::kPass, "the application's socket path is too long: " + _socketPath};
    }
    std::memcpy(address.sun_path, _socketPath.c_str(), _socketPath.size() + 1);
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS && errno != EAGAIN) {
            return {Verdict::kPass, errorText("the application does not answer at " + _socketPath, errno)};
        }
        if (auto problem = waitFor(socket.fd(), POLLOUT, deadline); !problem.empty()) {
            return {Verdict::kPass, problem};
        }
    }
    ucred peer{};
    socklen_t peerSize = sizeof peer;
    if (::getsockopt(socket.fd(), SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0 || peer.uid != ::getuid()) {
        return {Verdict::kPass, "the socket " + _socketPath + " does not belong to this user's application"};
    }

    std::string frame;
    frame.reserve(12 + reply.size());
    putLittleEndian(frame, 0, 8);
    putLittleEndian(frame, reply.size(), 4);
    frame.append(reply);
    if (auto problem = sendAll(socket.fd(), frame, deadline); !problem.empty()) {
        return {Verdict::kPass, problem};
    }

    unsigned char answer[8];
    std::size_t received = 0;
    while (received < sizeof answer) {
        const ssize_t got = ::recv(socket.fd(), answer + received, sizeof answer - received, 0);
        if (got > 0) {
            received += static_cast<std::size_t>(got);
            continue;
        }
        if (got == 0) {
            return {Verdict::kPass, "the application closed the connection without a verdict"};
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return {Verdict::kPass, errorText("reading the verdict failed", errno)};
        }
        if (auto problem = waitFor(socket.fd(), POLLIN, deadline); !problem.empty()) {
            return {Verdict::kPass, problem + " (" + std::to_string(_timeoutMs) + " ms)"};
        }
    }
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | answer[i];
    }
    const auto result = static_cast<std::int64_t>(value);
    if (result == 2) {
        return {Verdict::kSpam, {}};
    }
    if (result == 1) {
        return {Verdict::kGood, {}};
    }
    return {Verdict::kPass, "the application answered " + std::to_string(result) + " (not 1 or 2)"};
}

}  // namespace interceptor
