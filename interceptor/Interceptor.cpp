/*
 * Implements the library state behind the exported entry points; each public method holds _mutex.
 * initialize loads the settings, builds the verdict client, the TLS context and the shared
 * services, then starts the proxy server through _listen. _listen picks a port, records it and
 * tells the user when it changed. A running server is stopped first, so calling initialize again
 * restarts the proxy. guardProcess says whether a process is covered and, when it is not, sets a
 * wide text for lastGuardError. deinitialize, which the destructor also runs, stops the server.
 */
#include "interceptor/Interceptor.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "interceptor/AssertionLog.h"
#include "interceptor/ProxyError.h"
#include "interceptor/ProxyPort.h"
#include "interceptor/ProxyServer.h"
#include "interceptor/ProxySession.h"
#include "interceptor/TlsContext.h"
#include "interceptor/VerdictClient.h"

namespace interceptor {
namespace {

// The texts are UTF-8 (paths, server names); wchar_t on Linux holds one code point. A byte that is
// not part of valid UTF-8 becomes U+FFFD.
std::wstring widen(const std::string& text) {
    std::wstring wide;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int extra = lead < 0x80           ? 0
                          : (lead >> 5) == 0x6  ? 1
                          : (lead >> 4) == 0xE  ? 2
                          : (lead >> 3) == 0x1E ? 3
                                                : -1;
        // The payload bits of the lead byte: 7, 5, 4 or 3 bits for sequences of 1 to 4 bytes. For
        // example, é is C3 A9: extra is 1, code starts at 0x03, and after one continuation byte it
        // is (0x03 << 6) | 0x29 = 0xE9.
        char32_t code = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
        // Requires all continuation bytes to lie inside the text; for a single byte the +1 makes
        // the test always pass. An invalid lead or a cut-off sequence gives one U+FFFD and
        // advances one byte, so the following bytes are decoded afresh.
        bool valid = extra >= 0 && i + static_cast<std::size_t>(extra) < text.size() + (extra == 0 ? 1 : 0);
        for (int k = 1; valid && k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        wide.push_back(valid ? static_cast<wchar_t>(code) : L'\uFFFD');
        i += valid ? static_cast<std::size_t>(extra) + 1 : 1;
    }
    return wide;
}

}  // namespace

Interceptor::Interceptor(std::string procRoot) : _processes(procRoot), _owners(procRoot) {}

Interceptor::~Interceptor() {
    deinitialize();
}

std::string Interceptor::howToProtect(std::uint16_t port) {
    return "This e-mail program has not fetched mail through Yarrow Spam Filter yet. To protect it, change "
           "its POP3 account: incoming server 127.0.0.1, port " +
           std::to_string(port) +
           ", no encryption (no SSL/TLS: the connection stays on this computer, and Yarrow Spam Filter "
           "itself uses TLS towards your mail server), and as user name your mail server and your user name "
           "joined by colons: host:user, or host:port:user for a server port other than 110 (for example "
           "pop.example.com:alice or pop.example.com:995:alice). The program counts as protected from its "
           "next mail check on.";
}

int Interceptor::initialize(std::uint64_t windowHandle, const char* assertionLogPath) {
    const std::lock_guard lock(_mutex);
    // A second initialize without deinitialize stops the running server before anything is
    // rebuilt.
    if (_server) {
        _server->stop(kShutdownGraceMs);
        _server.reset();
    }
    // A null log path gives the log an empty path, which makes it drop every report.
    _log = std::make_unique<AssertionLog>(assertionLogPath != nullptr ? assertionLogPath : "");
    std::vector<std::string> problems;
    _settings = Settings::load(problems);
    _port = _settings.port;
    for (const auto& problem : problems) {
        _log->report("a setting was ignored: " + problem);
    }
    _verdicts = std::make_unique<VerdictClient>(VerdictClient::socketPathFor(windowHandle),
                                                _settings.verdictTimeoutMs);
    try {
        _tls = std::make_unique<TlsContext>(_settings.caFile);
        _services = std::make_unique<ProxyServices>(
            ProxyServices{_settings, *_tls, *_verdicts, *_log, _processes, _owners});
        // A ProxyError from the TLS context or the listener leaves the library loaded without a
        // server. The reason is kept in _startProblem so guardProcess can show it.
        _server = _listen();
    } catch (const ProxyError& error) {
        _startProblem = error.what();
        _log->report("the mail proxy could not start: " + _startProblem);
        return -1;
    }
    _startProblem.clear();
    return 0;
}

std::unique_ptr<ProxyServer> Interceptor::_listen() {
    const ProxyPort state(ProxyPort::defaultPath());
    const auto configured = _settings.port;
    // The port of the previous run, from the remembered state, or the configured port when none is
    // remembered.
    const auto lastPort = state.remembered(configured).value_or(configured);
    auto server = std::make_unique<ProxyServer>(*_services);
    std::string lastPortProblem;
    // Tries the candidates in the order ProxyPort gives. Only an unavailable port moves on; a
    // failure on candidate 0, or a failure of any other kind, is passed up.
    for (const auto candidate : state.candidates(configured)) {
        try {
            server->start(candidate);
            break;
        } catch (const ProxyError& error) {
            if (error.kind() != ProxyError::Kind::kPortUnavailable || candidate == 0) {
                throw;
            }
            // Keeps the reason the last run's port failed, to explain the change below.
            if (candidate == lastPort) {
                lastPortProblem = error.what();
            }
        }
    }
    _port = server->port();
    if (const auto problem =
            state.write({_port, configured, ::getpid(), _verdicts->socketPath(), _log->path()});
        !problem.empty()) {
        _log->report("the port of the mail proxy could not be remembered: " + problem);
    }
    // The user's e-mail programs are set to the port of the last run: a change is news for the user
    // (the log and standard error); the same stand-in port again is only noted on standard error.
    std::string text;
    // A port different from last run's means the e-mail programs point at the wrong place, so the
    // log and standard error both tell the user.
    if (_port != lastPort) {
        if (lastPortProblem.empty()) {
            lastPortProblem = "port " + std::to_string(lastPort) + " is not available";
        }
        text = lastPortProblem + "; so it listens on 127.0.0.1 port " + std::to_string(_port) +
               " now. Set your e-mail programs to port " + std::to_string(_port) + " (" +
               (_port == configured ? std::string("the configured port")
                                    : "kept for the next runs in " + state.path()) +
               ")";
        _log->report(text);
    } else if (_port != configured) {
        text = "the mail proxy listens on 127.0.0.1 port " + std::to_string(_port) +
               " in place of the configured port " + std::to_string(configured) +
               ", which was taken on an earlier run (kept in " + state.path() + ")";
    }
    if (!text.empty()) {
        std::fprintf(stderr, "Yarrow Spam Filter: %s.\n", text.c_str());
    }
    return server;
}

std::int32_t Interceptor::guardProcess(std::uint32_t processId) {
    const std::lock_guard lock(_mutex);
    const auto pid = static_cast<pid_t>(processId);
    // A process found to run the hook is added and then looked up again; only a successful lookup
    // counts as guarded.
    if (_processes.contains(pid)) {
        return kGuarded;
    }
    if (_processes.runsHook(pid)) {
        _processes.add(pid, "hook");
        if (_processes.contains(pid)) {
            return kGuarded;
        }
    }
    // No start time is taken to mean the process is gone.
    if (!_processes.startTime(pid)) {
        _setLastError("The process " + std::to_string(processId) + " does not run (any more).");
        return kNoSuchProcess;
    }
    // From here on the process runs but is not guarded. The return code tells the application why,
    // and the text tells the user how to protect it.
    if (!_server) {
        _setLastError("The Yarrow Spam Filter mail proxy is not running: " + _startProblem + ". " +
                      howToProtect(_port));
        return kProxyNotRunning;
    }
    _setLastError(howToProtect(_port));
    return kNotThroughFilter;
}

const wchar_t* Interceptor::lastGuardError() const {
    const std::lock_guard lock(_mutex);
    // The pointer is into _lastError and stays valid only until the next text is set or the object
    // is destroyed.
    return _hasLastError ? _lastError.c_str() : nullptr;
}

void Interceptor::_setLastError(const std::string& text) {
    _lastError = widen(text);
    _hasLastError = true;
}

void Interceptor::deinitialize() {
    const std::lock_guard lock(_mutex);
    if (_server) {
        _server->stop(kShutdownGraceMs);
        _server.reset();
    }
    // guardProcess then gives this as the reason the proxy is not running.
    _startProblem = "the filter has been stopped";
}

}  // namespace interceptor
