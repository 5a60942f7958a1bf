/*
 * A test client that speaks raw HTTP/1.1 to the page server. exchange starts talk on a separate
 * thread through std::async. While it waits up to 20 seconds, it turns the default GLib context so
 * that a server served by that context on this thread can answer. parse then splits the raw text
 * from talk into a status, lower-cased headers and a body. request assembles the text that
 * exchange sends.
 */
#include "platform/html/testing/HttpClient.h"

#include <arpa/inet.h>
#include <glib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace windows::html::testing {
namespace {

std::string lower(std::string text) {
    // The cast to unsigned char keeps bytes above 127 in the range tolower accepts.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

HttpResponse parse(const std::string& raw) {
    HttpResponse response;
    // The head is everything before the first blank line, or the whole text when there is none.
    const std::size_t headEnd = raw.find("\r\n\r\n");
    const std::string head = raw.substr(0, headEnd);
    std::size_t lineStart = 0;
    bool first = true;
    while (lineStart < head.size()) {
        std::size_t lineEnd = head.find("\r\n", lineStart);
        if (lineEnd == std::string::npos) {
            lineEnd = head.size();
        }
        const std::string line = head.substr(lineStart, lineEnd - lineStart);
        if (first) {
            // The status is the three characters after the first space: "HTTP/1.1 404 Not Found"
            // gives 404.
            response.status = std::stoi(line.substr(line.find(' ') + 1, 3));
            first = false;
        } else {
            const std::size_t colon = line.find(':');
            // Each header line splits at its first colon, and leading spaces are dropped from the
            // value.
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            std::string& slot = response.headers[lower(line.substr(0, colon))];
            // Repeated names are joined: two Set-Cookie lines "a" and "b" give "a\nb".
            slot += slot.empty() ? value : "\n" + value;
        }
        // Adding 2 skips the "\r\n" that ended the line.
        lineStart = lineEnd + 2;
    }
    // Without a blank line the body stays empty.
    if (headEnd != std::string::npos) {
        response.body = raw.substr(headEnd + 4);
    }
    return response;
}

/// Blocking exchange, on a thread of its own.
std::string talk(const std::string& address, std::uint16_t port, const std::string& request) {
    const bool v6 = address.find(':') != std::string::npos;
    const int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The 20-second receive timeout makes a silent server end the read with an error instead of
    // blocking.
    timeval timeout{20, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    int connected = -1;
    if (v6) {
        sockaddr_in6 where{};
        where.sin6_family = AF_INET6;
        where.sin6_port = htons(port);
        inet_pton(AF_INET6, address.c_str(), &where.sin6_addr);
        connected = connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where);
    } else {
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(port);
        inet_pton(AF_INET, address.c_str(), &where.sin_addr);
        connected = connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where);
    }
    // A failed connect yields empty text, which parse turns into status 0.
    if (connected != 0) {
        close(fd);
        return {};
    }
    (void)!write(fd, request.data(), request.size());
    std::string raw;
    char buffer[4096];
    // Reading stops at end of stream, at an error or timeout, or once the head and its announced
    // body are in. Every chunk re-parses the whole text so far.
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        raw.append(buffer, static_cast<std::size_t>(got));
        const std::size_t headEnd = raw.find("\r\n\r\n");
        if (headEnd == std::string::npos) {
            continue;
        }
        const HttpResponse head = parse(raw);
        // A 101 answer switches protocols and has no body to wait for.
        if (head.status == 101) {
            break;
        }
        const std::size_t length = head.has("content-length") ? std::stoul(head.get("content-length")) : 0;
        // With the head ending at offset 100 and Content-Length 5, reading stops once 109 bytes
        // are in.
        if (raw.size() >= headEnd + 4 + length) {
            break;
        }
    }
    close(fd);
    return raw;
}

}  // namespace

std::string HttpResponse::get(const std::string& name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
}

HttpResponse exchange(const std::string& address, std::uint16_t port, const std::string& request) {
    std::future<std::string> answer = std::async(std::launch::async, talk, address, port, request);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The future is polled without blocking, with 1 ms sleeps, so the loop keeps serving the
    // request meanwhile.
    while (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < limit) {
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Once the limit has passed the loop is no longer turned, and get() waits for talk to return.
    return parse(answer.get());
}

std::string request(const std::string& method, const std::string& target,
                    const std::vector<std::pair<std::string, std::string>>& headers) {
    std::string text = method + " " + target + " HTTP/1.1\r\n";
    for (const auto& [name, value] : headers) {
        text += name + ": " + value + "\r\n";
    }
    // Connection: close is added unless the caller gave a Connection header in any case. It makes
    // the server close the socket, which ends talk's read loop.
    const bool connection = std::any_of(headers.begin(), headers.end(), [](const auto& header) {
        return lower(header.first) == "connection";
    });
    return text + (connection ? "" : "Connection: close\r\n") + "\r\n";
}

}  // namespace windows::html::testing
