#include "platform/html/OpenRequest.h"

#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/GObjectPtr.h"

namespace windows::html {
namespace {

using glib::GObjectPtr;

/// The most of the answer that is read: its status line is all that counts.
constexpr std::size_t kMaxHead = 16 * 1024;

struct Target {
    std::string host;
    std::uint16_t port = 0;
    std::string token;

    /// Host and port as the Host header and the Origin write them.
    std::string authority() const {
        const bool v6 = host.find(':') != std::string::npos;
        return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
    }
};

/// Visible ASCII only: nothing that could end or split a header line.
bool plain(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (c <= ' ' || c >= 0x7f || c == ';') {
            return false;
        }
    }
    return true;
}

std::optional<Target> targetOf(const std::string& address) {
    GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (uri == nullptr) {
        return std::nullopt;
    }
    Target target;
    const char* host = g_uri_get_host(uri);
    const int port = g_uri_get_port(uri);
    const char* query = g_uri_get_query(uri);
    if (host != nullptr && port > 0 && port <= 65535 && query != nullptr) {
        target.host = host;
        target.port = static_cast<std::uint16_t>(port);
        if (GHashTable* params = g_uri_parse_params(query, -1, "&", G_URI_PARAMS_NONE, nullptr)) {
            if (const auto* value = static_cast<const char*>(g_hash_table_lookup(params, "token"))) {
                target.token = value;
            }
            g_hash_table_unref(params);
        }
    }
    g_uri_unref(uri);
    if (!plain(target.host) || !plain(target.token)) {
        return std::nullopt;
    }
    return target;
}

std::string messageOf(GError* error) {
    std::string text = error->message;
    g_error_free(error);
    return text;
}

/// Waits until `socket` is ready for `condition`, at most until `deadline` (monotonic microseconds).
bool waitFor(GSocket* socket, GIOCondition condition, gint64 deadline, GError** error) {
    const gint64 left = deadline - g_get_monotonic_time();
    if (left <= 0) {
        // The same error, and text, as GIO's own for a socket's time-out.
        g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "Socket I/O timed out");
        return false;
    }
    return g_socket_condition_timed_wait(socket, condition, left, nullptr, error) != FALSE;
}

/// The status of an answer whose head starts with `head`; nothing when it is not HTTP/1.x.
std::optional<int> statusOf(std::string_view head) {
    const std::string_view line = head.substr(0, head.find("\r\n"));
    constexpr std::string_view kVersion = "HTTP/1.";
    if (line.size() < 12 || line.substr(0, kVersion.size()) != kVersion || line[8] != ' ' ||
        (line.size() > 12 && line[12] != ' ')) {
        return std::nullopt;
    }
    int status = 0;
    for (std::size_t i = 9; i < 12; ++i) {
        if (line[i] < '0' || line[i] > '9') {
            return std::nullopt;
        }
        status = status * 10 + (line[i] - '0');
    }
    return status;
}

}  // namespace

std::string OpenRequest::send(const std::string& address, std::chrono::milliseconds timeout) {
    const std::optional<Target> target = targetOf(address);
    if (!target) {
        return kNoAddress;
    }
    const gint64 deadline = g_get_monotonic_time() + timeout.count() * 1000;

    GObjectPtr<GSocketClient> client(g_socket_client_new());
    // Loopback only: no proxy of the desktop's settings comes between.
    g_socket_client_set_enable_proxy(client.get(), FALSE);
    g_socket_client_set_timeout(client.get(), static_cast<guint>((timeout.count() + 999) / 1000));
    GObjectPtr<GSocketConnectable> where(g_network_address_new(target->host.c_str(), target->port));
    GError* error = nullptr;
    GObjectPtr<GSocketConnection> connection(
        g_socket_client_connect(client.get(), where.get(), nullptr, &error));
    if (!connection) {
        return messageOf(error);
    }
    GSocket* socket = g_socket_connection_get_socket(connection.get());

    const std::string authority = target->authority();
    const std::string request = "POST /open HTTP/1.1\r\nHost: " + authority + "\r\nOrigin: http://" +
                                authority + "\r\nCookie: yarrow-" + std::to_string(target->port) + "=" +
                                target->token + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    for (std::size_t sent = 0; sent < request.size();) {
        if (!waitFor(socket, G_IO_OUT, deadline, &error)) {
            return messageOf(error);
        }
        const gssize now =
            g_socket_send(socket, request.data() + sent, request.size() - sent, nullptr, &error);
        if (now < 0) {
            return messageOf(error);
        }
        sent += static_cast<std::size_t>(now);
    }

    // The head, up to its blank line or the end of the stream; a 204 has nothing after it.
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxHead) {
        if (!waitFor(socket, G_IO_IN, deadline, &error)) {
            return messageOf(error);
        }
        const gssize got = g_socket_receive(socket, buffer, sizeof buffer, nullptr, &error);
        if (got < 0) {
            return messageOf(error);
        }
        if (got == 0) {
            break;
        }
        head.append(buffer, static_cast<std::size_t>(got));
    }
    if (head.empty()) {
        return kNoAnswer;
    }
    const std::optional<int> status = statusOf(head);
    if (!status) {
        return kNotHttp;
    }
    return *status == 204 ? std::string() : kAnswered + std::to_string(*status);
}

}  // namespace windows::html
