/*
 * Opens a blocking Unix stream socket to a delivery path so a test can write raw bytes of its own
 * choosing and read the fixed-size replies. Frames and headers are built with CopyDataFrame's
 * header encoding, and replies are decoded with its reply decoding. A test sends one or more
 * frames, may end its writing with finishWriting, then calls readAnswer once for each reply it
 * expects.
 */
#include "platform/window/testing/RawConnection.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/window/CopyDataFrame.h"

namespace windows::window::testing {

RawConnection::RawConnection(const std::string& path) {
    _fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed, so the copy keeps its terminating zero; a path longer than sun_path
    // allows is cut short.
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    connect(_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    // A bound on every read: a test that waits for an answer never hangs.
    timeval limit{20, 0};
    setsockopt(_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
}

RawConnection::~RawConnection() {
    close(_fd);
}

std::string RawConnection::frame(std::uint64_t dwData, const std::string& payload) {
    // The header carries the payload's byte count. To build a cut-short or oversized frame,
    // combine header() with a payload of a different length.
    return header(dwData, static_cast<std::uint32_t>(payload.size())) + payload;
}

std::string RawConnection::header(std::uint64_t dwData, std::uint32_t cbData) {
    const auto bytes = CopyDataFrame::encodeHeader({dwData, cbData});
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void RawConnection::send(const std::string& bytes) {
    ::send(_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

void RawConnection::finishWriting() {
    shutdown(_fd, SHUT_WR);
}

std::optional<LRESULT> RawConnection::readAnswer() {
    CopyDataFrame::ReplyBytes reply{};
    std::size_t received = 0;
    // A single recv may deliver only part of a reply, so the loop gathers the full reply size. An
    // end of stream (0) or an error, including the receive timeout, gives nothing.
    while (received < reply.size()) {
        const ssize_t n = recv(_fd, reply.data() + received, reply.size() - received, 0);
        if (n <= 0) {
            return std::nullopt;
        }
        received += static_cast<std::size_t>(n);
    }
    return CopyDataFrame::decodeReply(reply);
}

}  // namespace windows::window::testing
