#include "interceptor/hook/HookRuntime.h"

#include <dirent.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "interceptor/AssertionLog.h"
#include "interceptor/MessageDelivery.h"
#include "interceptor/Pop3Reply.h"
#include "interceptor/ProxyPort.h"
#include "interceptor/VerdictClient.h"

namespace interceptor::hook {
namespace {

// Whether something listens on the Unix socket at `path`.
bool accepts(const std::string& path) {
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// The application's socket without the state file: the one *.sock in the rendezvous folder that
// accepts a connection (docs/delivery-protocol.md); empty when none does.
std::string findSocket() {
    const auto any = VerdictClient::socketPathFor(0);
    const auto folder = any.substr(0, any.rfind('/'));
    std::vector<std::string> sockets;
    if (DIR* dir = ::opendir(folder.c_str()); dir != nullptr) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 5 && name.compare(name.size() - 5, 5, ".sock") == 0) {
                sockets.push_back(folder + "/" + name);
            }
        }
        ::closedir(dir);
    }
    for (const auto& path : sockets) {
        if (accepts(path)) {
            return path;
        }
    }
    return {};
}

std::string programName() {
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name.empty() ? "an e-mail program" : name;
}

}  // namespace

HookRuntime& HookRuntime::instance() {
    static HookRuntime* const runtime = new HookRuntime;
    return *runtime;
}

HookRuntime::HookRuntime() : _program(programName()) {
    std::vector<std::string> ignored;  // filter.so reports bad settings; the hook only uses them
    _settings = Settings::load(ignored);
}

HookRuntime::Application HookRuntime::_application() const {
    const auto state = ProxyPort(ProxyPort::defaultPath()).read();
    Application application;
    if (state) {
        application.socket = state->socket;
        application.log = state->assertionLog;
    }
    if (application.socket.empty() || !accepts(application.socket)) {
        // A restarted application under another handle, or none: then the report names the last one.
        auto found = findSocket();
        if (!found.empty() || application.socket.empty()) {
            application.socket = found.empty() ? VerdictClient::socketPathFor(0) : std::move(found);
        }
    }
    return application;
}

std::string HookRuntime::deliver(const std::string& server, std::string reply, std::size_t statusEnd) {
    // The reply stays in hand until the end: whatever fails on the way, the program gets it unchanged.
    try {
        const auto application = _application();
        const VerdictClient verdicts(application.socket, _settings.verdictTimeoutMs);
        const MessageDelivery delivery(verdicts, _settings.verdictTimesFile);
        const auto outcome = delivery.deliver(reply);
        if (outcome.spam) {
            return pop3::markAsSpam(reply, statusEnd);
        }
        if (!outcome.reason.empty()) {
            _report(application.log, "a message from " + server + " passed unchanged: " + outcome.reason);
        }
    } catch (...) {
        // Memory ran out: the message passes unchanged.
    }
    return reply;
}

void HookRuntime::report(const std::string& text) {
    try {
        _report(_application().log, text);
    } catch (...) {
        // A report must never disturb the e-mail program.
    }
}

void HookRuntime::_report(const std::string& logPath, const std::string& text) {
    if (logPath.empty()) {
        return;  // filter.so has not run yet: there is no report file to write to
    }
    const std::lock_guard lock(_mutex);
    if (!_log || logPath != _logPath) {
        _log = std::make_unique<AssertionLog>(logPath);
        _logPath = logPath;
    }
    _log->report("in " + _program + " (process " + std::to_string(::getpid()) +
                 ", through yarrow-run): " + text);
}

}  // namespace interceptor::hook
