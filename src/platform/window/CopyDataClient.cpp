/*
 * Is the sending side of a local delivery over a Unix stream socket. toRunningApplication picks
 * the newest socket in the runtime folder that accepts a connection. Each send then opens a fresh
 * connection, writes a header and the payload, and reads a fixed-size reply that decodeReply turns
 * into an LRESULT. Connecting, writing and reading all share one deadline of _timeout per send.
 * Failures become NoApplicationException, DeliveryException or DeliveryTimeoutException.
 */
#include "platform/window/CopyDataClient.h"

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file/FileDescriptor.h"
#include "platform/window/CopyDataFrame.h"
#include "platform/window/DeliveryProtocol.h"
#include "platform/window/RuntimeFolder.h"
#include "platform/window/WindowExceptions.h"
#include "support/exceptions/Exceptions.h"
#include "support/exceptions/Raise.h"

namespace windows::window {
namespace {

using Clock = std::chrono::steady_clock;

using io::filesystem::FileDescriptor;

constexpr std::string_view kSocketSuffix = delivery::kSocketSuffix;
// A limit for each probe in toRunningApplication, independent of the caller's timeout.
constexpr std::chrono::milliseconds kProbeTimeout{2000};
constexpr int kBusyRetryMs = 10;

// Gives the milliseconds left for poll, clamped to [0, 2^30] so the value fits an int. A deadline
// already passed gives 0, which makes poll return at once.
int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

// An error of 0 means there is no errno to report, for example a clean close by the peer. It
// raises a plain DeliveryException; otherwise the error number is passed along.
[[noreturn]] void raiseDelivery(const std::string& path, std::string_view what, int error) {
    if (error == 0) {
        exceptions::raise<exceptions::DeliveryException>(CopyDataClient::kDeliveryFailedText, path,
                                                         " failed: ", what);
    }
    exceptions::raiseSystemError<exceptions::DeliveryException>(error, CopyDataClient::kDeliveryFailedText,
                                                                path, " failed: ", what, "\n\n");
}

[[noreturn]] void raiseTimeout(const std::string& path, std::chrono::milliseconds timeout) {
    exceptions::raise<exceptions::DeliveryTimeoutException>(
        CopyDataClient::kNoAnswerInTimeText, path, " did not answer within ",
        static_cast<std::int64_t>(timeout.count()), " ms.");
}

// Waits until the descriptor is ready for `events`; false when the deadline passed first.
bool waitFor(int fd, short events, Clock::time_point deadline, const std::string& path) {
    // Each retry after EINTR recomputes the time left, so interruptions never extend the deadline.
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = poll(&entry, 1, remainingMs(deadline));
        if (ready > 0) {
            return true;
        }
        if (ready == 0) {
            return false;
        }
        if (errno != EINTR) {
            raiseDelivery(path, "waiting for the socket failed.", errno);
        }
    }
}

// A connected socket, or none with `error` set when nobody listens (ENOENT, ECONNREFUSED, ...).
FileDescriptor connectTo(const std::string& path, Clock::time_point deadline, int& error) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path and its terminating NUL must fit sun_path, so a path of exactly sizeof(sun_path)
    // characters is refused.
    if (path.size() >= sizeof(address.sun_path)) {
        error = ENAMETOOLONG;
        return FileDescriptor();
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // The socket is non-blocking, so a full backlog makes connect fail with EAGAIN instead of
    // blocking past the deadline.
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.valid()) {
        error = errno;
        return socket;
    }
    for (;;) {
        if (connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
            error = 0;
            return socket;
        }
        // EAGAIN: the listener's backlog is full; it drains as the application accepts.
        if (errno == EINTR || (errno == EAGAIN && remainingMs(deadline) > 0)) {
            // Sleeps 10 ms before retrying; EINTR retries even after the deadline. EAGAIN with no
            // time left falls through and returns EAGAIN.
            poll(nullptr, 0, kBusyRetryMs);
            continue;
        }
        error = errno;
        return FileDescriptor();
    }
}

// Reports that no running application could be reached, naming the place looked at.
[[noreturn]] void raiseNoApplication(const std::string& where) {
    exceptions::raise<exceptions::NoApplicationException>(CopyDataClient::kNotRunningText, where);
}

struct CloseDirectory {
    void operator()(DIR* directory) const { closedir(directory); }
};

}  // namespace

CopyDataClient::CopyDataClient(std::string socketPath, std::chrono::milliseconds timeout)
    : _socketPath(std::move(socketPath)), _timeout(timeout) {}

// Searches the runtime folder named by the environment. A folder that does not exist raises
// NoApplicationException naming its path.
CopyDataClient CopyDataClient::toRunningApplication(std::chrono::milliseconds timeout) {
    const RuntimeFolder folder = RuntimeFolder::fromEnvironment();
    const auto path = folder.find();
    if (!path) {
        raiseNoApplication("the folder " + folder.path() + " does not exist.");
    }
    return toRunningApplication(*path, timeout);
}

// Candidates are keyed by modification time in nanoseconds.
CopyDataClient CopyDataClient::toRunningApplication(const std::string& folder,
                                                    std::chrono::milliseconds timeout) {
    std::vector<std::pair<std::int64_t, std::string>> candidates;
    if (const std::unique_ptr<DIR, CloseDirectory> directory(opendir(folder.c_str())); directory != nullptr) {
        while (const dirent* entry = readdir(directory.get())) {
            const std::string_view name = entry->d_name;
            // Skips a name that is only the suffix, or that lacks it.
            if (name.size() <= kSocketSuffix.size() || !name.ends_with(kSocketSuffix)) {
                continue;
            }
            const std::string path = folder + "/" + std::string(name);
            struct stat status {};
            // lstat does not follow symlinks, so only actual socket files count.
            if (lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) {
                candidates.emplace_back(
                    static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec,
                    path);
            }
        }
    }
    // Newest first: a socket left by a crashed process refuses the connection and is passed over.
    std::sort(candidates.begin(), candidates.end(),
              [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& candidate : candidates) {
        int error = 0;
        // The probe connection is not kept; send opens its own connection for each delivery.
        if (connectTo(candidate.second, Clock::now() + kProbeTimeout, error).valid()) {
            return CopyDataClient(candidate.second, timeout);
        }
    }
    // Also reached when the folder cannot be opened, because there are then no candidates.
    raiseNoApplication("no socket in " + folder + " accepts a connection.");
}

LRESULT CopyDataClient::send(std::uint64_t dwData, const void* data, std::size_t size) const {
    // Oversized payloads are refused before any connection is made.
    if (size > CopyDataFrame::kMaxPayload) {
        exceptions::raise<exceptions::IllegalArgumentException>("A delivery carries at most ",
                                                                CopyDataFrame::kMaxPayload, " bytes, not ",
                                                                static_cast<std::uint64_t>(size), ".");
    }
    const Clock::time_point deadline = Clock::now() + _timeout;
    int error = 0;
    // A failed connect here means the application is gone since it was found. It raises
    // NoApplicationException with kNoListenerText.
    const FileDescriptor socket = connectTo(_socketPath, deadline, error);
    if (!socket.valid()) {
        exceptions::raiseSystemError<exceptions::NoApplicationException>(error, kNoListenerText, _socketPath,
                                                                         ".\n\n");
    }

    const auto header = CopyDataFrame::encodeHeader({dwData, static_cast<std::uint32_t>(size)});
    const std::pair<const char*, std::size_t> parts[] = {
        {reinterpret_cast<const char*>(header.data()), header.size()},
        {static_cast<const char*>(data), size},
    };
    // Writes the header, then the payload, each in full; a size of 0 sends only the header.
    for (const auto& [bytes, count] : parts) {
        std::size_t sent = 0;
        while (sent < count) {
            // MSG_NOSIGNAL: a server that refuses the frame closes early; that is an answer, not a signal.
            const ssize_t n = ::send(socket.get(), bytes + sent, count - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
            } else if (errno == EAGAIN) {
                if (!waitFor(socket.get(), POLLOUT, deadline, _socketPath)) {
                    raiseTimeout(_socketPath, _timeout);
                }
            } else if (errno == EPIPE || errno == ECONNRESET) {
                // Because MSG_NOSIGNAL is set, a closed peer shows up here as EPIPE or ECONNRESET
                // instead of a signal.
                raiseDelivery(_socketPath, "the application closed the connection before it had the frame.",
                              errno);
            } else if (errno != EINTR) {
                raiseDelivery(_socketPath, "the frame could not be sent.", errno);
            }
        }
    }

    CopyDataFrame::ReplyBytes reply{};
    std::size_t received = 0;
    // Partial reads are added up until the fixed reply size is reached.
    while (received < reply.size()) {
        const ssize_t n = recv(socket.get(), reply.data() + received, reply.size() - received, 0);
        if (n > 0) {
            received += static_cast<std::size_t>(n);
        } else if (n == 0) {
            // End of stream before the full reply. It passes error 0 because there is no errno to
            // report.
            raiseDelivery(_socketPath,
                          "the application closed the connection without an answer (it refused the frame or "
                          "ended).",
                          0);
        } else if (errno == EAGAIN) {
            // Waits for data on the same deadline used for connecting and writing.
            if (!waitFor(socket.get(), POLLIN, deadline, _socketPath)) {
                raiseTimeout(_socketPath, _timeout);
            }
        } else if (errno == ECONNRESET) {
            raiseDelivery(_socketPath, "the application reset the connection without an answer.", errno);
        } else if (errno != EINTR) {
            raiseDelivery(_socketPath, "the answer could not be read.", errno);
        }
    }
    return CopyDataFrame::decodeReply(reply);
}

}  // namespace windows::window
