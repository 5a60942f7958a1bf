/*
 * Serves one window's WM_COPYDATA socket on the GLib main loop. The constructor clears crash
 * leftovers, binds the socket, restricts its mode, records its device and inode, and starts a
 * GSocketService whose "incoming" signal reaches State::onIncoming. Each accepted connection from
 * the allowed user becomes a heap Connection that moves through asynchronous callbacks:
 * readHeader, onHeader, onPayload, dispatch, onReplied, and back to readHeader, until the peer
 * ends or a frame is refused. Each of these endings goes through close. State::connections lists
 * live connections, so the destructor can clear their server pointers and cancel their pending
 * reads and writes.
 */
#include "platform/window/CopyDataServer.h"

#include <dirent.h>
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "platform/GObjectPtr.h"
#include "platform/window/CopyDataFrame.h"
#include "platform/window/CopyDataStruct.h"
#include "platform/window/DeliveryProtocol.h"
#include "platform/window/WindowExceptions.h"
#include "support/exceptions/Raise.h"
#include "support/util/FixedStream.h"

namespace windows::window {
namespace {

using glib::GObjectPtr;

// These names appear in refusal lines; finishRead also compares against kHeaderPart to tell a
// clean goodbye from a cut frame.
constexpr std::string_view kHeaderPart = "header";
constexpr std::string_view kPayloadPart = "payload";

// The default Log, used by the three-argument constructor.
void logToStandardError(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

// A deleter for unique_ptr, so the directory is closed on every way out of the scan.
struct CloseDirectory {
    void operator()(DIR* directory) const { closedir(directory); }
};

// A socket named after a window of a process that is gone can only be a leftover of a crash.
void removeSocketsOfDeadProcesses(const std::string& folder) {
    // This runs before the server's own socket exists, so it never sees that socket.
    const std::unique_ptr<DIR, CloseDirectory> directory(opendir(folder.c_str()));
    // A folder that cannot be opened has nothing to clear; the constructor carries on.
    if (directory == nullptr) {
        return;
    }
    while (const dirent* entry = readdir(directory.get())) {
        // Entries whose names windowOfSocketName does not accept get no handle and are left alone.
        const std::optional<std::uint64_t> handle = delivery::windowOfSocketName(entry->d_name);
        if (!handle) {
            continue;
        }
        const auto pid = static_cast<pid_t>(processOfWindow(*handle));
        // Signal 0 only probes whether the process exists. The pid > 0 test keeps kill away from 0
        // and negative values, which address process groups. Only ESRCH means the process is gone;
        // EPERM means it lives under another user, so that file is kept.
        if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) {
            unlink((folder + "/" + entry->d_name).c_str());
        }
    }
}

// The message is kServeFailedText, the path, ": " and the reason, which is the format the header
// promises.
[[noreturn]] void raiseServeError(const std::string& path, std::string_view reason) {
    exceptions::raise<exceptions::DeliveryException>(CopyDataServer::kServeFailedText, path, ": ", reason);
}

}  // namespace

// Everything the server owns. The address of this State is the user data of the incoming signal,
// and the destructor disconnects that signal before the State is freed.
struct CopyDataServer::State {
    // One client connection. It frees itself when its last asynchronous operation completes; `server`
    // is cleared when the server goes first, after which nothing but the cleanup touches it.
    struct Connection {
        State* server = nullptr;
        GObjectPtr<GSocketConnection> stream;
        GObjectPtr<GCancellable> cancellable;
        // The header, payload and reply buffers live in the Connection because the asynchronous
        // reads and writes use them after the call that started them has returned.
        CopyDataFrame::HeaderBytes header{};
        // The decoded header: onPayload takes the expected length from it, and dispatch takes
        // dwData and cbData.
        CopyDataFrame::Header frame;
        std::vector<char> payload;
        CopyDataFrame::ReplyBytes reply{};
    };

    MessageLoop& loop;
    WindowHandle window;
    std::string path;
    Log log;
    // The real user id of this process, unless allowOnlyUserForTesting replaces it; it is compared
    // with the peer's credentials for each new connection.
    std::uint32_t allowedUid = getuid();
    GObjectPtr<GSocketService> service;
    // The identity of the socket file just after it was created; the destructor unlinks the path
    // only while it still names this file.
    dev_t device = 0;
    ino_t inode = 0;
    // Raw owning pointers: a Connection is in the set from its acceptance until close deletes it.
    std::set<Connection*> connections;

    State(MessageLoop& aLoop, WindowHandle aWindow, Log aLog)
        : loop(aLoop), window(aWindow), log(std::move(aLog)) {}

    // Every refusal becomes one log line with this prefix, the socket path and the reason.
    void refuse(std::string_view reason) {
        util::FixedStream<4096> line;
        line << "yarrowspamfilter: refused a delivery on " << path << ": " << reason;
        log(line.string());
    }

    static GInputStream* input(Connection* connection) {
        return g_io_stream_get_input_stream(G_IO_STREAM(connection->stream.get()));
    }
    static GOutputStream* output(Connection* connection) {
        return g_io_stream_get_output_stream(G_IO_STREAM(connection->stream.get()));
    }

    // The pointer is erased from the set before it is deleted, so the destructor never walks a
    // freed Connection. The stream close is synchronous and its errors are ignored.
    static void close(Connection* connection) {
        if (connection->server != nullptr) {
            connection->server->connections.erase(connection);
        }
        g_io_stream_close(G_IO_STREAM(connection->stream.get()), nullptr, nullptr);
        delete connection;
    }

    // Runs once for each accepted connection. The peer's user comes from the socket's credentials;
    // if they cannot be read, the error makes the connection refused as well. Returning TRUE marks
    // the signal as handled.
    static gboolean onIncoming(GSocketService*, GSocketConnection* stream, GObject*, gpointer data) {
        auto* server = static_cast<State*>(data);
        GError* error = nullptr;
        const GObjectPtr<GCredentials> credentials(
            g_socket_get_credentials(g_socket_connection_get_socket(stream), &error));
        const uid_t uid =
            credentials != nullptr ? g_credentials_get_unix_user(credentials.get(), &error) : uid_t(-1);
        const bool refused = error != nullptr || uid != server->allowedUid;
        if (error != nullptr) {
            util::FixedStream<4096> reason;
            reason << "the peer's user could not be read: " << error->message;
            server->refuse(reason.view());
            g_clear_error(&error);
        } else if (refused) {
            util::FixedStream<4096> reason;
            reason << "the peer runs as user " << static_cast<std::uint32_t>(uid) << ", not as user "
                   << server->allowedUid;
            server->refuse(reason.view());
        }
        if (refused) {
            // Closed without any answer, so the client sees the stream end and raises
            // DeliveryException.
            g_io_stream_close(G_IO_STREAM(stream), nullptr, nullptr);
            return TRUE;
        }
        auto* connection = new Connection;
        connection->server = server;
        // The service drops its own reference once the signal handler returns, so the Connection
        // takes one of its own.
        connection->stream.reset(G_SOCKET_CONNECTION(g_object_ref(stream)));
        connection->cancellable.reset(g_cancellable_new());
        server->connections.insert(connection);
        readHeader(connection);
        return TRUE;
    }

    // read_all completes only when the buffer is full, the stream ends or an error occurs;
    // finishRead tells these apart through the byte count.
    static void readHeader(Connection* connection) {
        g_input_stream_read_all_async(input(connection), connection->header.data(), connection->header.size(),
                                      G_PRIORITY_DEFAULT, connection->cancellable.get(), onHeader,
                                      connection);
    }

    // Finishes a read; false (with the connection closed) when the connection cannot go on.
    // `part` names what was read ("header" or "payload") in the refusal.
    static bool finishRead(Connection* connection, GAsyncResult* result, gsize expected,
                           std::string_view part) {
        gsize count = 0;
        GError* error = nullptr;
        const bool read = g_input_stream_read_all_finish(input(connection), result, &count, &error);
        // A null server means the destructor ran and cancelled this read. Whatever the result,
        // usually a cancellation error, it is discarded and only the cleanup is left.
        State* server = connection->server;
        if (server == nullptr) {
            g_clear_error(&error);
            close(connection);
            return false;
        }
        if (!read) {
            util::FixedStream<4096> reason;
            reason << "the frame could not be read: " << error->message;
            server->refuse(reason.view());
            g_error_free(error);
            close(connection);
            return false;
        }
        // A short count without an error means that the peer ended its side of the stream.
        if (count < expected) {
            // The end of the stream between frames is how a client says goodbye.
            const bool betweenFrames = count == 0 && part == kHeaderPart;
            if (!betweenFrames) {
                util::FixedStream<4096> reason;
                reason << "the connection ended after " << static_cast<std::uint64_t>(count) << " of the "
                       << static_cast<std::uint64_t>(expected) << " " << part << " bytes";
                server->refuse(reason.view());
            }
            close(connection);
            return false;
        }
        return true;
    }

    static void onHeader(GObject*, GAsyncResult* result, gpointer data) {
        auto* connection = static_cast<Connection*>(data);
        if (!finishRead(connection, result, CopyDataFrame::kHeaderSize, kHeaderPart)) {
            return;
        }
        connection->frame = CopyDataFrame::decodeHeader(connection->header);
        // Checked before any allocation, so an announced size can never allocate more than the
        // limit. A payload exactly at the limit passes, because the comparison is strict.
        if (connection->frame.cbData > CopyDataFrame::kMaxPayload) {
            util::FixedStream<4096> reason;
            reason << "the frame announces " << connection->frame.cbData
                   << " payload bytes, over the limit of " << CopyDataFrame::kMaxPayload;
            connection->server->refuse(reason.view());
            close(connection);
            return;
        }
        // An empty payload needs no second read and goes straight to the window with the shared
        // empty byte.
        if (connection->frame.cbData == 0) {
            dispatch(connection);
            return;
        }
        // The buffer gets exactly the announced size, so a full read leaves nothing over for the
        // next frame.
        connection->payload.resize(connection->frame.cbData);
        g_input_stream_read_all_async(input(connection), connection->payload.data(),
                                      connection->payload.size(), G_PRIORITY_DEFAULT,
                                      connection->cancellable.get(), onPayload, connection);
    }

    static void onPayload(GObject*, GAsyncResult* result, gpointer data) {
        auto* connection = static_cast<Connection*>(data);
        if (finishRead(connection, result, connection->frame.cbData, kPayloadPart)) {
            dispatch(connection);
        }
    }

    static void dispatch(Connection* connection) {
        // Never a null pointer, not even for an empty payload: the window procedure checks it.
        static const char kEmpty = 0;
        // The record lives on the stack; this is enough because deliver calls the window procedure
        // synchronously.
        CopyDataStruct record;
        record.dwData = connection->frame.dwData;
        record.cbData = connection->frame.cbData;
        record.lpData = connection->payload.empty() ? &kEmpty : connection->payload.data();
        State* server = connection->server;
        // If the window ends inside its handler, the server's destructor runs during this call: it
        // clears connection->server and frees the State. From here on, only connection->server is
        // consulted, never the local `server`.
        const LRESULT result =
            server->loop.deliver(server->window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
        // Swapping with an empty vector releases the capacity, which clear would keep. A
        // connection idling after a frame at the limit would otherwise hold that much memory.
        std::vector<char>().swap(connection->payload);
        connection->reply = CopyDataFrame::encodeReply(result);
        // Without a server no loop-driven write can follow, so the 8 answer bytes are sent once
        // without blocking; any failure is ignored and the connection is closed.
        if (connection->server == nullptr) {
            // The window ended while it handled the frame: answer if the socket takes it at once.
            GSocket* socket = g_socket_connection_get_socket(connection->stream.get());
            g_socket_set_blocking(socket, FALSE);
            g_socket_send(socket, reinterpret_cast<const gchar*>(connection->reply.data()),
                          connection->reply.size(), nullptr, nullptr);
            close(connection);
            return;
        }
        // The reply buffer is stored in the Connection, so it outlives this call until onReplied
        // runs.
        g_output_stream_write_all_async(output(connection), connection->reply.data(),
                                        connection->reply.size(), G_PRIORITY_DEFAULT,
                                        connection->cancellable.get(), onReplied, connection);
    }

    static void onReplied(GObject*, GAsyncResult* result, gpointer data) {
        auto* connection = static_cast<Connection*>(data);
        GError* error = nullptr;
        const bool written = g_output_stream_write_all_finish(output(connection), result, nullptr, &error);
        // The destructor cancelled this write: only the cleanup is left.
        if (connection->server == nullptr) {
            g_clear_error(&error);
            close(connection);
            return;
        }
        // A failed answer is logged with its own wording rather than as a refusal, since the frame
        // was already delivered.
        if (!written) {
            util::FixedStream<4096> line;
            line << "yarrowspamfilter: the answer to a delivery on " << connection->server->path
                 << " could not be sent: " << error->message;
            connection->server->log(line.string());
            g_error_free(error);
            close(connection);
            return;
        }
        // The answer went out, so the same connection waits for its next frame.
        readHeader(connection);
    }
};

CopyDataServer::CopyDataServer(MessageLoop& loop, WindowHandle window, const std::string& folder)
    : CopyDataServer(loop, window, folder, logToStandardError) {}

CopyDataServer::CopyDataServer(MessageLoop& loop, WindowHandle window, const std::string& folder, Log log)
    : _state(std::make_unique<State>(loop, window, std::move(log))) {
    State& state = *_state;
    // folder/<handle in decimal>.sock, as the header describes.
    state.path = delivery::socketPath(folder, window);
    // sun_path must hold the path and its terminating zero byte, so the longest path allowed is
    // sizeof(sun_path) - 1, which is 107 in the test.
    if (state.path.size() >= sizeof(sockaddr_un::sun_path)) {
        util::FixedStream<4096> reason;
        reason << "the path is " << static_cast<std::uint64_t>(state.path.size())
               << " bytes long, and a socket path has at most "
               << static_cast<std::uint64_t>(sizeof(sockaddr_un::sun_path) - 1) << ".";
        raiseServeError(state.path, reason.view());
    }
    // Clearing happens before the own path is unlinked and bound, so only files of dead processes
    // go.
    removeSocketsOfDeadProcesses(folder);
    // The handle holds this process's id, so a file at this path is a leftover of a dead process.
    if (unlink(state.path.c_str()) != 0 && errno != ENOENT) {
        raiseServeError(state.path, exceptions::systemErrorText(errno));
    }

    // A failure below leaves the service to the State's destruction.
    state.service.reset(g_socket_service_new());
    GSocketListener* listener = G_SOCKET_LISTENER(state.service.get());
    const GObjectPtr<GSocketAddress> address(g_unix_socket_address_new(state.path.c_str()));
    GError* error = nullptr;
    // Binding and listening happen here; GLib's message plus a full stop becomes the reason.
    if (!g_socket_listener_add_address(listener, address.get(), G_SOCKET_TYPE_STREAM,
                                       G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error)) {
        const std::string message = error->message;
        g_error_free(error);
        raiseServeError(state.path, message + ".");
    }
    struct stat status {};
    // A failure here comes after the socket file exists. A constructor that throws gets no
    // destructor call, so the listener is closed and the file unlinked here before raising.
    if (chmod(state.path.c_str(), delivery::kSocketMode) != 0 || lstat(state.path.c_str(), &status) != 0) {
        const std::string message = exceptions::systemErrorText(errno);
        g_socket_listener_close(listener);
        unlink(state.path.c_str());
        raiseServeError(state.path, message);
    }
    // The identity is recorded after chmod; the destructor compares it with a fresh lstat.
    state.device = status.st_dev;
    state.inode = status.st_ino;
    // Connected last, once the path, the identity and the service are all set; &state matches the
    // data the destructor uses to disconnect.
    g_signal_connect(state.service.get(), "incoming", G_CALLBACK(State::onIncoming), &state);
    g_socket_service_start(state.service.get());
}

// The order matters. Stopping, disconnecting and closing the listener first means no new
// connection can reach the State. Then live connections are detached and cancelled, and their
// callbacks, which still arrive later, see a null server and only close.
CopyDataServer::~CopyDataServer() {
    State& state = *_state;
    g_socket_service_stop(state.service.get());
    // Without this, an incoming signal already queued could reach a freed State.
    g_signal_handlers_disconnect_by_data(state.service.get(), &state);
    g_socket_listener_close(G_SOCKET_LISTENER(state.service.get()));
    state.service.reset();
    for (State::Connection* connection : state.connections) {
        connection->server = nullptr;
        // A Connection inside dispatch has no operation pending, so cancelling has no effect on
        // it; it notices the null server itself once the window procedure returns.
        g_cancellable_cancel(connection->cancellable.get());
    }
    // Only our own socket: never a file that someone put in its place.
    struct stat status {};
    if (lstat(state.path.c_str(), &status) == 0 && status.st_dev == state.device &&
        status.st_ino == state.inode) {
        unlink(state.path.c_str());
    }
}

const std::string& CopyDataServer::socketPath() const {
    return _state->path;
}

std::string CopyDataServer::socketName(WindowHandle window) {
    return delivery::socketName(window);
}

// Only connections accepted after this call are checked against the new user.
void CopyDataServer::allowOnlyUserForTesting(std::uint32_t uid) {
    _state->allowedUid = uid;
}

}  // namespace windows::window
