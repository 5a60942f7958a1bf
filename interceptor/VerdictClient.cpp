/*
 * Sends one retrieved message to the application over a Unix socket and reads back its verdict,
 * under one deadline shared by connecting, sending and receiving. ask opens a non-blocking socket
 * through the Socket wrapper, connects, checks that the peer runs as the same user, sends the
 * header and message through sendAll, and reads the fixed-size answer. waitFor blocks in poll
 * whenever a step would block. Every failure becomes kPass with a reason text. socketPathFor
 * derives the socket path from the delivery protocol's folder rule.
 */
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
#include <optional>

#include "platform/window/DeliveryProtocol.h"

namespace interceptor {
namespace {

namespace delivery = windows::window::delivery;

using Clock = std::chrono::steady_clock;

// For example, errno 2 gives "...: No such file or directory (error code 2)", which is the text
// the tests expect.
std::string errorText(const std::string& what, int error) {
    return what + ": " + std::strerror(error) + " (error code " + std::to_string(error) + ")";
}

// Owns one non-blocking, close-on-exec stream socket and closes it on destruction. fd() is
// negative when creation failed, with errno left as socket() set it.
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
    // For example, a deadline 100 ms away checked 30 ms later gives 70. A deadline already passed
    // gives 0, so poll returns at once.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on the socket; an empty text means ready.
std::string waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        // Each retry recomputes the time left, so being interrupted by signals does not stretch
        // the total wait.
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
        // With MSG_NOSIGNAL, a closed peer makes send fail with EPIPE instead of raising SIGPIPE.
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
            continue;
        }
        // A would-block or interrupted send, or a send of zero bytes, waits until the socket is
        // writable and then retries the rest.
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return errorText("sending the message to the application failed", errno);
        }
        if (auto problem = waitFor(fd, POLLOUT, deadline); !problem.empty()) {
            return problem;
        }
    }
    return {};
}

}  // namespace

std::string VerdictClient::socketPathFor(std::uint64_t windowHandle) {
    // The application's own rule, from the protocol unit; only the look at the session folder is ours.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::uint32_t uid = ::getuid();
    delivery::FolderRuleInputs inputs{
        runtime != nullptr ? std::optional<std::string_view>(runtime) : std::nullopt, uid};
    struct stat status {};
    // The session folder is examined only when XDG_RUNTIME_DIR holds no usable value. lstat does
    // not follow links, so a symlink there never counts as a directory. The judgement of type,
    // owner and mode is left to the protocol unit.
    inputs.sessionFolderIsPrivate =
        !delivery::isRuntimeDirValue(inputs.xdgRuntimeDir) &&
        ::lstat(delivery::sessionFolder(uid).c_str(), &status) == 0 &&
        delivery::isPrivateFolder(S_ISDIR(status.st_mode), status.st_uid, status.st_mode, uid);
    return delivery::socketPath(delivery::runtimeFolder(inputs), windowHandle);
}

VerdictClient::Answer VerdictClient::ask(std::string_view reply) const {
    // The deadline is fixed before any work starts, so every later wait draws on the same
    // _timeoutMs budget.
    const auto deadline = Clock::now() + std::chrono::milliseconds(_timeoutMs);
    // The size is checked before a socket is opened, so an oversized message is never sent at all.
    if (reply.size() > delivery::Frame::kMaxPayload) {
        return {Verdict::kPass, "the message is too large for one frame"};
    }
    Socket socket;
    if (socket.fd() < 0) {
        return {Verdict::kPass, errorText("no socket for the application", errno)};
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminator, so a path exactly as long as the field is refused.
    if (_socketPath.size() >= sizeof address.sun_path) {
        return {Verdict::kPass, "the application's socket path is too long: " + _socketPath};
    }
    std::memcpy(address.sun_path, _socketPath.c_str(), _socketPath.size() + 1);
    // A non-blocking connect that cannot finish at once reports EINPROGRESS or EAGAIN. Both wait
    // for the socket to become writable.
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
    // SO_PEERCRED gives the credentials of the process that set up the listening socket. A socket
    // belonging to any other user is refused, so the message is not handed to it.
    if (::getsockopt(socket.fd(), SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0 || peer.uid != ::getuid()) {
        return {Verdict::kPass, "the socket " + _socketPath + " does not belong to this user's application"};
    }

    // The header and the message are joined into one buffer, so sendAll writes the frame as a
    // single stream.
    const auto header =
        delivery::Frame::encodeHeader({delivery::kMailKind, static_cast<std::uint32_t>(reply.size())});
    std::string frame(header.begin(), header.end());
    frame.append(reply);
    if (auto problem = sendAll(socket.fd(), frame, deadline); !problem.empty()) {
        return {Verdict::kPass, problem};
    }

    delivery::Frame::ReplyBytes answer{};
    std::size_t received = 0;
    // Partial reads accumulate until the fixed-size answer is full. A read of 0 means the peer
    // closed before answering.
    while (received < answer.size()) {
        const ssize_t got = ::recv(socket.fd(), answer.data() + received, answer.size() - received, 0);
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
            // The timeout is appended to the reason, for example "no verdict within the deadline
            // (100 ms)".
            return {Verdict::kPass, problem + " (" + std::to_string(_timeoutMs) + " ms)"};
        }
    }
    // Only the protocol's spam and good values map to verdicts. Any other 64-bit value, such as 0,
    // 3 or one with high bits set, passes with the number in the reason.
    const std::int64_t result = delivery::Frame::decodeReply(answer);
    if (result == delivery::kSpamAnswer) {
        return {Verdict::kSpam, {}};
    }
    if (result == delivery::kGoodAnswer) {
        return {Verdict::kGood, {}};
    }
    return {Verdict::kPass, "the application answered " + std::to_string(result) + " (not 1 or 2)"};
}

}  // namespace interceptor
