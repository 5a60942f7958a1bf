// A stand-in for the application in the proxy's end-to-end tests: loads filter.so as the application
// does, serves the application's socket with a fixed rule (spam when the message holds the fixture's
// marker header "X-Fixture: spam") and takes commands on standard input:
//   guard <pid>      prints "guard <result> <last error text>"
//   hold <ms>        answers verdicts that much later
//   answer <n>       answers n to every message; -1 restores the rule
//   app off|on       removes or restores the socket (the application gone or back)
//   frames           prints "frames <count>" (messages delivered so far)
//   quit             calls deinitialize, unloads the library and ends
// Usage: yarrow_proxy_test_host FILTER_SO WINDOW_HANDLE ASSERTION_LOG
#include <dlfcn.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

namespace {

// These values are shared between the command loop and the serving threads, hence atomic. holdMs
// delays each verdict, fixedAnswer overrides the rule while it is 0 or more, and frames counts
// messages received.
std::atomic<int> holdMs{0};
std::atomic<long long> fixedAnswer{-1};
std::atomic<int> frames{0};
// The leading CR LF means the marker only matches as a header line that follows another line,
// never at the very start of the payload.
constexpr std::string_view kMarker = "\r\nX-Fixture: spam\r\n";

// Loops because read may return fewer bytes than asked. Returns false on end of stream or error,
// possibly with part of the buffer filled.
bool readExactly(int fd, char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t got = ::read(fd, data, size);
        if (got <= 0) {
            return false;
        }
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// Handles one connection: a 12-byte header (an 8-byte kind, then a 4-byte length, in host byte
// order), then, for kind 0, the payload. It answers with one 8-byte verdict: 2 when the marker is
// found, 1 otherwise. Another kind or a short read closes the connection without a reply.
void serveOne(int fd) {
    char header[12];
    if (readExactly(fd, header, sizeof header)) {
        std::uint64_t kind = 0;
        std::uint32_t length = 0;
        std::memcpy(&kind, header, 8);
        std::memcpy(&length, header + 8, 4);
        std::string payload(length, '\0');
        if (kind == 0 && readExactly(fd, payload.data(), length)) {
            // Counted before any delay, so a message whose reply is held, or never arrives, still
            // counts.
            ++frames;
            long long verdict = payload.find(kMarker) != std::string::npos ? 2 : 1;
            // "answer -1" makes fixedAnswer negative again, which brings the marker rule back.
            if (fixedAnswer >= 0) {
                verdict = fixedAnswer;
            }
            // The sleep runs on this connection's own thread, so only this reply is held back.
            std::this_thread::sleep_for(std::chrono::milliseconds(holdMs.load()));
            char reply[8];
            std::memcpy(reply, &verdict, 8);
            (void)!::write(fd, reply, sizeof reply);
        }
    }
    ::close(fd);
}

// Owns the listening socket file and its accept thread. off does nothing when the socket is
// already off, so it is safe from the destructor after an explicit off.
class AppSocket {
  public:
    explicit AppSocket(std::string path) : _path(std::move(path)) {}
    ~AppSocket() { off(); }

    // Any file left at the path is unlinked first, since bind fails on an existing path. snprintf
    // cuts a path too long for sun_path.
    bool on() {
        _fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", _path.c_str());
        ::unlink(_path.c_str());
        if (::bind(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(_fd, 16) != 0) {
            std::perror("application socket");
            return false;
        }
        const int fd = _fd;
        // The thread works on a copy of the descriptor and ends once accept fails, as it does
        // after off's shutdown. Each client gets its own detached thread, so a held verdict does
        // not block other messages.
        _server = std::thread([fd] {
            for (;;) {
                const int client = ::accept(fd, nullptr, nullptr);
                if (client < 0) {
                    return;
                }
                std::thread(serveOne, client).detach();
            }
        });
        return true;
    }

    // shutdown makes the blocked accept fail so join can return. The descriptor is closed only
    // after the join, and the file is unlinked so that clients find no socket.
    void off() {
        if (_fd >= 0) {
            ::shutdown(_fd, SHUT_RDWR);
            _server.join();
            ::close(_fd);
            ::unlink(_path.c_str());
            _fd = -1;
        }
    }

  private:
    std::string _path;
    int _fd = -1;
    std::thread _server;
};

// Looks up an export and casts it to the given function type. A missing export ends the process
// with code 2.
template <typename Function>
Function entry(void* library, const char* name) {
    void* address = ::dlsym(library, name);
    if (address == nullptr) {
        std::cerr << "missing export " << name << "\n";
        std::exit(2);
    }
    return reinterpret_cast<Function>(address);
}

// Keeps ASCII characters and turns any other into '?', so L"é1" becomes "?1". A null pointer gives
// an empty string.
std::string narrow(const wchar_t* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text) {
        out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: " << argv[0] << " FILTER_SO WINDOW_HANDLE ASSERTION_LOG\n";
        return 2;
    }
    // A verdict held back past the proxy's deadline is written to a closed socket.
    ::signal(SIGPIPE, SIG_IGN);
    // The handle names the socket file and, parsed as a number, is also passed to initialize.
    const std::string handle = argv[2];
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr) {
        std::cerr << "XDG_RUNTIME_DIR is not set\n";
        return 2;
    }
    // The socket ends up at $XDG_RUNTIME_DIR/yarrowspamfilter/<handle>.sock. mkdir's result is not
    // checked, so an existing folder is fine.
    const std::string folder = std::string(runtime) + "/yarrowspamfilter";
    ::mkdir(folder.c_str(), 0700);
    AppSocket app(folder + "/" + handle + ".sock");
    // The socket listens before the library loads, so it can be reached from initialize onwards.
    if (!app.on()) {
        return 1;
    }

    void* library = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::cerr << "cannot load " << argv[1] << ": " << ::dlerror() << "\n";
        return 1;
    }
    const auto initialize = entry<int (*)(std::uint64_t, const char*)>(library, "initialize");
    const auto guardProcess = entry<std::int32_t (*)(std::uint32_t)>(library, "guardProcess");
    const auto lastError = entry<const wchar_t* (*)()>(library, "getLastGuardErrorString");
    const auto deinitialize = entry<void (*)()>(library, "deinitialize");

    // std::stoull throws on a handle that is not a number. The line reports initialize's return
    // value.
    std::cout << "initialized " << initialize(std::stoull(handle), argv[3]) << std::endl;
    std::string command;
    // Reads whitespace-separated words until end of input. Each known command answers with one
    // flushed line the test can wait for, and unknown words are skipped.
    while (std::cin >> command) {
        if (command == "guard") {
            std::uint32_t pid = 0;
            std::cin >> pid;
            const auto result = guardProcess(pid);
            // The error text is fetched only for a negative result, and otherwise left empty.
            std::cout << "guard " << result << " " << (result < 0 ? narrow(lastError()) : "") << std::endl;
        } else if (command == "hold") {
            int ms = 0;
            std::cin >> ms;
            holdMs = ms;
            std::cout << "ok" << std::endl;
        } else if (command == "answer") {
            long long value = -1;
            std::cin >> value;
            fixedAnswer = value;
            std::cout << "ok" << std::endl;
        } else if (command == "app") {
            std::string state;
            std::cin >> state;
            if (state == "off") {
                app.off();
            } else {
                // Any state word other than "off" turns the socket on.
                app.on();
            }
            std::cout << "ok" << std::endl;
        } else if (command == "frames") {
            std::cout << "frames " << frames.load() << std::endl;
        } else if (command == "quit") {
            break;
        }
    }
    // deinitialize runs before dlclose so no library code is called after unloading. The socket
    // stays up until both are done.
    deinitialize();
    ::dlclose(library);
    app.off();
    std::cout << "bye" << std::endl;
    return 0;
}
