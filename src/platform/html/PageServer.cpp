#include "platform/html/PageServer.h"

#include <libsoup/soup.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "platform/html/ForwardingPage.h"
#include "platform/html/PageExceptions.h"
#include "platform/html/PageRequestGuard.h"

namespace windows::html {

// Defined out of line so the interface's destructor has a single definition.
PageServerListener::~PageServerListener() = default;

namespace {

// The only path given the WebSocket handler; every other path goes to onRequest.
constexpr const char* kSocketPath = "/socket";
constexpr const char* kOpenPath = "/open";
// Body of every 403. It is a string literal, so forbid can hand it to libsoup as
// SOUP_MEMORY_STATIC without a copy.
constexpr const char* kForbidden = "Forbidden: open the window from Yarrow Spam Filter (yarrow open).\n";
/// The largest message a page may send: its events carry the values of its form elements only.
constexpr gsize kMaxPageMessage = 1024 * 1024;
/// Tries for a port that is free on both loopback addresses.
constexpr int kPortTries = 20;

// Reads 16 random bytes and continues after a short read or an EINTR; any other failure throws.
// Each byte becomes two lowercase hex digits, high nibble first (0xa7 gives "a7"), so the token is
// always 32 characters long.
std::string newToken() {
    unsigned char bytes[16];
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw exceptions::PageServerException(std::string("No random bytes for the page token: ") +
                                                  std::strerror(errno));
        }
        // got is not negative here, so the cast is exact.
        filled += static_cast<std::size_t>(got);
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string token;
    for (const unsigned char byte : bytes) {
        token += kDigits[byte >> 4];
        token += kDigits[byte & 15];
    }
    return token;
}

// The view does not own the text; callers use it only within the same libsoup callback.
std::optional<std::string_view> header(SoupMessageHeaders* headers, const char* name) {
    const char* value = soup_message_headers_get_one(headers, name);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string_view(value);
}

// Returns the percent-decoded parameters of the request URI. The map is empty when there is no
// query or when g_uri_parse_params rejects it, and a key repeated in the query appears only once.
std::map<std::string, std::string> queryOf(SoupServerMessage* message) {
    std::map<std::string, std::string> result;
    const char* query = g_uri_get_query(soup_server_message_get_uri(message));
    if (query == nullptr) {
        return result;
    }
    GHashTable* params = g_uri_parse_params(query, -1, "&", G_URI_PARAMS_NONE, nullptr);
    if (params == nullptr) {
        return result;
    }
    GHashTableIter iter;
    gpointer key = nullptr;
    gpointer value = nullptr;
    g_hash_table_iter_init(&iter, params);
    while (g_hash_table_iter_next(&iter, &key, &value)) {
        // The strings are copied into the map because the table owns them and is released below.
        result.emplace(static_cast<const char*>(key), static_cast<const char*>(value));
    }
    g_hash_table_unref(params);
    return result;
}

}  // namespace

// Holds everything that touches libsoup so the header stays free of it. The resources span is not
// owned, and its data is served as static memory. guard stays null until listen has fixed the
// port.
struct PageServer::State {
    std::span<const PageResource> resources;
    std::string rootPage;
    std::string token;
    std::uint16_t port = 0;
    std::unique_ptr<PageRequestGuard> guard;
    SoupServer* server = nullptr;
    PageServerListener* listener = nullptr;
    // Ids start at 1, so 0 never names a connection.
    std::uint64_t nextConnection = 1;
    std::unordered_map<std::uint64_t, SoupWebsocketConnection*> connections;

    ~State() {
        // Handlers are disconnected before close and unref. This way onClosed cannot erase from
        // the map during this loop, cannot drop a second reference, and cannot call the listener
        // through a State that is being destroyed.
        for (auto& [id, connection] : connections) {
            g_signal_handlers_disconnect_matched(connection, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                                 this);
            // One the browser is closing already has sent its close; closing it again is a libsoup fault.
            if (soup_websocket_connection_get_state(connection) == SOUP_WEBSOCKET_STATE_OPEN) {
                soup_websocket_connection_close(connection, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, nullptr);
            }
            g_object_unref(connection);
        }
        if (server != nullptr) {
            soup_server_disconnect(server);
            g_object_unref(server);
        }
    }

    // Binds one address on the current server and fills error on failure. Its own references are
    // released in either case.
    bool listenOn(const char* address, std::uint16_t onPort, GError** error) {
        GInetAddress* inet = g_inet_address_new_from_string(address);
        GSocketAddress* socketAddress = g_inet_socket_address_new(inet, onPort);
        const gboolean ok =
            soup_server_listen(server, socketAddress, static_cast<SoupServerListenOptions>(0), error);
        g_object_unref(socketAddress);
        g_object_unref(inet);
        return ok != FALSE;
    }

    /// The port of the first listener, which was asked for port 0.
    std::uint16_t boundPort() const {
        // The list is owned by the caller and freed below, but its sockets belong to the server.
        // bound stays 0 when there is no listener or no local address.
        GSList* listeners = soup_server_get_listeners(server);
        std::uint16_t bound = 0;
        if (listeners != nullptr) {
            GSocketAddress* local = g_socket_get_local_address(G_SOCKET(listeners->data), nullptr);
            if (local != nullptr) {
                bound = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(local));
                g_object_unref(local);
            }
        }
        g_slist_free(listeners);
        return bound;
    }

    void newServer() {
        if (server != nullptr) {
            soup_server_disconnect(server);
            g_object_unref(server);
        }
        server = soup_server_new("server-header", "YarrowSpamFilter", nullptr);
        g_signal_connect(server, "request-read", G_CALLBACK(&State::onRequestRead), this);
        soup_server_add_handler(server, nullptr, &State::onRequest, this, nullptr);
        soup_server_add_websocket_handler(server, kSocketPath, nullptr, nullptr, &State::onWebsocket, this,
                                          nullptr);
    }

    void listen(std::uint16_t wanted) {
        for (int attempt = 0; attempt < kPortTries; ++attempt) {
            newServer();
            GError* error = nullptr;
            if (!listenOn("127.0.0.1", wanted, &error)) {
                std::string text = "The page server could not listen on 127.0.0.1 port " +
                                   std::to_string(wanted) + ": " + error->message;
                g_error_free(error);
                throw exceptions::PageServerException(text);
            }
            // With a fixed wanted port this is that port. With 0 it is the one the system chose.
            port = boundPort();
            if (listenOn("::1", port, &error)) {
                return;
            }
            // A machine without IPv6 is served on 127.0.0.1 alone; a port that someone else holds on
            // ::1 is not ours to share, since a browser may resolve "localhost" there.
            const bool taken = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_ADDRESS_IN_USE);
            std::string text = error->message;
            g_error_free(error);
            if (!taken) {
                return;
            }
            // Trying the same fixed port again would fail the same way.
            if (wanted != 0) {
                throw exceptions::PageServerException("The page server could not listen on ::1 port " +
                                                      std::to_string(wanted) + ": " + text);
            }
        }
        throw exceptions::PageServerException("The page server found no port free on 127.0.0.1 and ::1.");
    }

    // replace rather than append, so a header already present is not doubled. forbid passes an
    // empty host.
    static void secure(SoupServerMessage* message, std::string_view host) {
        SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
        for (const auto& [name, value] : PageRequestGuard::responseHeaders(host)) {
            soup_message_headers_replace(headers, name.c_str(), value.c_str());
        }
    }

    static void forbid(SoupServerMessage* message) {
        soup_server_message_set_status(message, SOUP_STATUS_FORBIDDEN, nullptr);
        soup_server_message_set_response(message, "text/plain; charset=utf-8", SOUP_MEMORY_STATIC, kForbidden,
                                         std::strlen(kForbidden));
        secure(message, {});
    }

    /// Every request passes here before any handler (also the WebSocket upgrade): a status set here
    /// is the answer.
    static void onRequestRead(SoupServer*, SoupServerMessage* message, gpointer data) {
        // Only the "token" parameter of the query is used here.
        auto* state = static_cast<State*>(data);
        SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
        const std::map<std::string, std::string> query = queryOf(message);
        const auto token = query.find("token");
        PageRequest request;
        request.method = soup_server_message_get_method(message);
        request.host = header(headers, "Host");
        request.origin = header(headers, "Origin");
        request.cookie = header(headers, "Cookie");
        if (token != query.end()) {
            request.token = token->second;
        }
        // Either header marks an upgrade, so the guard applies its WebSocket rules to the
        // handshake.
        request.upgrade = soup_message_headers_header_contains(headers, "Connection", "Upgrade") ||
                          header(headers, "Upgrade").has_value();
        switch (state->guard->check(request)) {
            // A status set here makes libsoup skip both handlers.
            case PageRequestGuard::Verdict::kForbidden:
                forbid(message);
                return;
            case PageRequestGuard::Verdict::kAdoptToken: {
                // The answer hands the token over as the cookie and is the page itself: its script
                // drops the token from the address bar and this history entry (history.replaceState).
                // No redirect and no forwarding page: each cost a round of the browser before the first
                // paint, and a redirect would keep the navigation cross-site when the browser came from
                // the file:// page that BrowserOpenerImpl writes, so the SameSite=Strict cookie would
                // not be sent. Subresources and the WebSocket of the page are same-site and carry it.
                SoupMessageHeaders* response = soup_server_message_get_response_headers(message);
                soup_message_headers_append(response, "Set-Cookie", state->guard->setCookie().c_str());
                // A missing path, an empty path and "/" all count as the bare address.
                const char* path = g_uri_get_path(soup_server_message_get_uri(message));
                if (path == nullptr || *path == '\0' || std::string_view(path) == "/") {
                    // The bare address has no page of its own to answer with: a page forwards to the
                    // first one (a redirect would lose the cookie for the reason above).
                    const std::string body = forwardingPage(state->rootPage);
                    soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
                    soup_server_message_set_response(message, "text/html; charset=utf-8", SOUP_MEMORY_COPY,
                                                     body.data(), body.size());
                    secure(message, *request.host);
                }
                // On any other path only the cookie is added here, and no status is set.
                return;
            }
            case PageRequestGuard::Verdict::kAllow:
                // No status is set, so onRequest or onWebsocket answers.
                return;
        }
    }

    static void onRequest(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                          gpointer data) {
        // Security headers go on every answer from here, including 405 and 404.
        auto* state = static_cast<State*>(data);
        const std::string_view method = soup_server_message_get_method(message);
        const auto host = header(soup_server_message_get_request_headers(message), "Host");
        secure(message, host.value_or(std::string_view()));
        const std::string_view where = path;
        // /open is matched before the GET/HEAD check because it takes only POST. It answers 204
        // even when no listener is set.
        if (where == kOpenPath) {
            if (method != "POST") {
                soup_server_message_set_status(message, SOUP_STATUS_METHOD_NOT_ALLOWED, nullptr);
                return;
            }
            soup_server_message_set_status(message, SOUP_STATUS_NO_CONTENT, nullptr);
            if (state->listener != nullptr) {
                state->listener->openRequested();
            }
            return;
        }
        if (method != "GET" && method != "HEAD") {
            soup_server_message_set_status(message, SOUP_STATUS_METHOD_NOT_ALLOWED, nullptr);
            return;
        }
        // Only an allowed request reaches this point, so this redirect happens after the cookie is
        // in place.
        if (where == "/") {
            soup_server_message_set_status(message, SOUP_STATUS_SEE_OTHER, nullptr);
            soup_message_headers_replace(soup_server_message_get_response_headers(message), "Location",
                                         state->rootPage.c_str());
            return;
        }
        // The path must match exactly, so "/page.html/" and any file on disk give 404.
        for (const PageResource& resource : state->resources) {
            if (resource.path == where) {
                soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
                // contentType is a string_view that may lack a terminating NUL. The temporary
                // std::string lives until the end of this call.
                soup_server_message_set_response(message, std::string(resource.contentType).c_str(),
                                                 SOUP_MEMORY_STATIC, resource.data.data(),
                                                 resource.data.size());
                return;
            }
        }
        soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
    }

    static void onWebsocket(SoupServer*, SoupServerMessage* message, const char*,
                            SoupWebsocketConnection* connection, gpointer data) {
        // Registers the connection before telling the listener, so a send made inside
        // pageConnected already finds it.
        auto* state = static_cast<State*>(data);
        const std::uint64_t id = state->nextConnection++;
        // State keeps its own reference until onClosed or the destructor releases it.
        g_object_ref(connection);
        // Larger incoming messages are refused by libsoup.
        soup_websocket_connection_set_max_incoming_payload_size(connection, kMaxPageMessage);
        // Events and their answers are small and come one at a time: no waiting to fill a packet.
        GIOStream* stream = soup_websocket_connection_get_io_stream(connection);
        // TCP_NODELAY is set only when the stream is a socket connection. Any other stream is used
        // as it is.
        if (G_IS_SOCKET_CONNECTION(stream)) {
            g_socket_set_option(g_socket_connection_get_socket(G_SOCKET_CONNECTION(stream)), IPPROTO_TCP,
                                TCP_NODELAY, 1, nullptr);
        }
        // The id rides on the object so the signal handlers, which receive only the connection,
        // can find it again.
        g_object_set_data(G_OBJECT(connection), "yarrow-page", reinterpret_cast<gpointer>(id));
        state->connections.emplace(id, connection);
        g_signal_connect(connection, "message", G_CALLBACK(&State::onMessage), state);
        g_signal_connect(connection, "closed", G_CALLBACK(&State::onClosed), state);
        if (state->listener != nullptr) {
            state->listener->pageConnected(id, queryOf(message));
        }
    }

    static std::uint64_t idOf(SoupWebsocketConnection* connection) {
        // Returns 0 for a connection that never got an id.
        return reinterpret_cast<std::uint64_t>(g_object_get_data(G_OBJECT(connection), "yarrow-page"));
    }

    static void onMessage(SoupWebsocketConnection* connection, gint type, GBytes* bytes, gpointer data) {
        auto* state = static_cast<State*>(data);
        // Binary frames are dropped without notice.
        if (type != SOUP_WEBSOCKET_DATA_TEXT || state->listener == nullptr) {
            return;
        }
        gsize size = 0;
        const auto* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        // The view points into bytes, which are valid only for this call, so the listener must
        // copy what it keeps.
        state->listener->pageMessage(idOf(connection), std::string_view(text, size));
    }

    static void onClosed(SoupWebsocketConnection* connection, gpointer data) {
        auto* state = static_cast<State*>(data);
        const std::uint64_t id = idOf(connection);
        // Handlers are disconnected before the unref, so no further signal reaches State for this
        // connection.
        g_signal_handlers_disconnect_matched(connection, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, state);
        state->connections.erase(id);
        g_object_unref(connection);
        // The listener is told last, after the id is erased, so a send to it from pageClosed
        // returns false.
        if (state->listener != nullptr) {
            state->listener->pageClosed(id);
        }
    }
};

PageServer::PageServer(std::span<const PageResource> resources, std::uint16_t port, std::string rootPage)
    : _state(std::make_unique<State>()) {
    // If listen throws, the already built State is destroyed and disconnects its server.
    _state->resources = resources;
    _state->rootPage = std::move(rootPage);
    _state->token = newToken();
    _state->listen(port);
    // Built after listen because the guard needs the bound port.
    _state->guard = std::make_unique<PageRequestGuard>(_state->token, _state->port);
}

PageServer::~PageServer() = default;

void PageServer::setListener(PageServerListener* listener) {
    _state->listener = listener;
}

std::uint16_t PageServer::port() const {
    return _state->port;
}

const std::string& PageServer::token() const {
    return _state->token;
}

std::string PageServer::address(std::string_view path) const {
    std::string where(path);
    if (where.empty() || where.front() != '/') {
        where.insert(where.begin(), '/');
    }
    return "http://127.0.0.1:" + std::to_string(_state->port) + where + "?token=" + _state->token;
}

bool PageServer::send(std::uint64_t connection, std::string_view text) {
    const auto found = _state->connections.find(connection);
    // A connection that is closing but not yet gone counts as gone.
    if (found == _state->connections.end() ||
        soup_websocket_connection_get_state(found->second) != SOUP_WEBSOCKET_STATE_OPEN) {
        return false;
    }
    // Text frames must be UTF-8; bytes of a message in another charset become U+FFFD, never a closed
    // connection.
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    soup_websocket_connection_send_text(found->second, valid);
    g_free(valid);
    return true;
}

void PageServer::close(std::uint64_t connection) {
    const auto found = _state->connections.find(connection);
    // Does nothing for an unknown id or a socket that is not open. pageClosed comes later, from
    // onClosed.
    if (found != _state->connections.end() &&
        soup_websocket_connection_get_state(found->second) == SOUP_WEBSOCKET_STATE_OPEN) {
        soup_websocket_connection_close(found->second, SOUP_WEBSOCKET_CLOSE_NORMAL, nullptr);
    }
}

}  // namespace windows::html
