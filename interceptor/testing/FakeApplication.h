/*
 * Plays the application on a Unix socket for tests. A background thread accepts one connection at
 * a time, reads one frame, records it, optionally sleeps, then sends an 8-byte answer or nothing,
 * and closes. A frame has a 12-byte header whose bytes 8 to 11 give the body length in host byte
 * order. answer and delayMs may be changed from the test thread while the server runs.
 */
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace interceptor::testing {

/// The application's side of the verdict socket, for tests: records every frame and answers with
/// `answer` (after `delayMs`), or closes without answering when `answer` is kNoAnswer.
class FakeApplication {
  public:
    // A sentinel checked before sending, which makes the connection close with no reply.
    static constexpr std::int64_t kNoAnswer = -1000;

    explicit FakeApplication(std::string path) : _path(std::move(path)) {
        _fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The copy stops one byte short of sun_path, so a long path is cut but the zeroed address
        // stays terminated.
        std::strncpy(address.sun_path, _path.c_str(), sizeof address.sun_path - 1);
        ::unlink(_path.c_str());
        if (::bind(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(_fd, 8) != 0) {
            throw std::runtime_error("cannot serve " + _path);
        }
        _thread = std::thread([this] { _serve(); });
    }

    // Shutting down the listening socket makes the blocked accept fail, so _serve returns and join
    // can finish.
    ~FakeApplication() {
        ::shutdown(_fd, SHUT_RDWR);
        _thread.join();
        ::close(_fd);
        ::unlink(_path.c_str());
    }

    std::atomic<std::int64_t> answer{1};
    std::atomic<int> delayMs{0};

    /// The raw frames received so far (header included).
    std::vector<std::string> frames() {
        const std::lock_guard lock(_mutex);
        return _frames;
    }

  private:
    void _serve() {
        for (;;) {
            const int client = ::accept(_fd, nullptr, nullptr);
            if (client < 0) {
                return;
            }
            std::string frame;
            char chunk[65536];
            std::uint32_t length = 0;
            // length stays 0 until the header is in. A header saying 100 stops the loop once 112
            // bytes are held; bytes beyond that stay in the frame.
            while (frame.size() < 12 || frame.size() < 12 + std::size_t{length}) {
                const ssize_t got = ::recv(client, chunk, sizeof chunk, 0);
                // A peer that closes early still leaves its partial frame recorded.
                if (got <= 0) {
                    break;
                }
                frame.append(chunk, static_cast<std::size_t>(got));
                if (frame.size() >= 12) {
                    std::memcpy(&length, frame.data() + 8, 4);
                }
            }
            {
                const std::lock_guard lock(_mutex);
                _frames.push_back(frame);
            }
            // The delay lets tests make the application slower than the client's verdict timeout.
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs.load()));
            // Sends the raw 8 bytes in host byte order.
            const std::int64_t value = answer;
            if (value != kNoAnswer) {
                ::send(client, &value, sizeof value, MSG_NOSIGNAL);
            }
            ::close(client);
        }
    }

    std::string _path;
    int _fd;
    std::thread _thread;
    std::mutex _mutex;
    std::vector<std::string> _frames;
};

}  // namespace interceptor::testing
