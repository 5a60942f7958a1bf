#include "platform/html/OpenRequest.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace windows::html {
namespace {

using namespace std::chrono_literals;

/// A one-connection server on 127.0.0.1 that reads the request's head and gives a fixed answer, then
/// closes; or, with no answer, keeps the connection open until the client gives up.
class CannedServer {
  public:
    // Value-initialisation leaves sin_port at 0, so bind lets the kernel pick a free port;
    // getsockname then reads that port back into `where`.
    explicit CannedServer(std::optional<std::string> answer) : _answer(std::move(answer)) {
        _listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof where;
        if (bind(_listener, reinterpret_cast<sockaddr*>(&where), size) != 0 || listen(_listener, 1) != 0 ||
            getsockname(_listener, reinterpret_cast<sockaddr*>(&where), &size) != 0) {
            throw std::runtime_error("no loopback listener");
        }
        // The port comes back in network byte order; address() needs it in host order.
        _port = ntohs(where.sin_port);
        // Started last, once _listener and _port are set, because serve() reads _listener.
        _thread = std::thread([this] { serve(); });
    }
    // Joins before closing, because serve() may still be blocked in accept or read on the
    // listener's connection.
    ~CannedServer() {
        _thread.join();
        close(_listener);
    }

    // The token is plain visible ASCII, so targetOf accepts it; send posts to /open whatever the
    // path is.
    std::string address() const {
        return "http://127.0.0.1:" + std::to_string(_port) + "/welcome.html?token=0123456789abcdef";
    }

  private:
    void serve() {
        const int connection = accept(_listener, nullptr, nullptr);
        if (connection < 0) {
            return;
        }
        std::string request;
        char buffer[1024];
        ssize_t got = 0;
        // Reads only up to the blank line that ends the head, since the request's Content-Length
        // is 0.
        while (request.find("\r\n\r\n") == std::string::npos &&
               (got = read(connection, buffer, sizeof buffer)) > 0) {
            request.append(buffer, static_cast<std::size_t>(got));
        }
        if (_answer) {
            (void)!write(connection, _answer->data(), _answer->size());
        } else {
            // With no answer, the server drains the connection until the client gives up, so
            // send's wait runs out ("Socket I/O timed out") rather than seeing the end of the
            // stream.
            while (read(connection, buffer, sizeof buffer) > 0) {
            }
        }
        close(connection);
    }

    std::optional<std::string> _answer;
    int _listener = -1;
    std::uint16_t _port = 0;
    std::thread _thread;
};

TEST(OpenRequest, TellsWhatTheServerAnswered) {
    const struct {
        const char* what;
        std::optional<std::string> answer;
        std::string reason;
    } cases[] = {
        {"204", "HTTP/1.1 204 No Content\r\nServer: YarrowSpamFilter\r\n\r\n", ""},
        {"HTTP/1.0", "HTTP/1.0 204\r\n\r\n", ""},
        {"another status", "HTTP/1.1 403 Forbidden\r\nContent-Length: 5\r\n\r\nNo.\r\n",
         std::string(OpenRequest::kAnswered) + "403"},
        {"closed at once", "", OpenRequest::kNoAnswer},
        {"another protocol", "SSH-2.0-OpenSSH_9.2\r\n", OpenRequest::kNotHttp},
        {"a status line cut short", "HTTP/1.1 20", OpenRequest::kNotHttp},
        {"a status that is no number", "HTTP/1.1 2x4 No Content\r\n\r\n", OpenRequest::kNotHttp},
        {"no answer", std::nullopt, "Socket I/O timed out"},
    };
    // Each case gets a fresh server and a one-second bound, so the no-answer case takes about a
    // second.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CannedServer server(c.answer);
        EXPECT_EQ(OpenRequest::send(server.address(), 1s), c.reason);
    }
}

TEST(OpenRequest, RefusesAnAddressWithoutPortOrToken) {
    for (const char* address :
         {"", "page-address", "http://127.0.0.1/welcome.html?token=0123",
          "http://127.0.0.1:4000/welcome.html", "http://127.0.0.1:4000/welcome.html?token=",
          // A token that would end the cookie's header line and add one of its own.
          "http://127.0.0.1:4000/welcome.html?token=0123%0D%0AOrigin:%20http://evil.example"}) {
        // No port gives g_uri_get_port a non-positive value, a missing or empty token fails
        // plain(), and a percent-decoded CR LF fails plain() too.
        EXPECT_EQ(OpenRequest::send(address), OpenRequest::kNoAddress) << address;
    }
}

}  // namespace
}  // namespace windows::html
