#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "interceptor/ProtectedProcesses.h"
#include "interceptor/Settings.h"
#include "interceptor/SocketOwners.h"

namespace interceptor {

class AssertionLog;
class ProxyServer;
class TlsContext;
class VerdictClient;
struct ProxyServices;

/// The library's one state behind its four exports: the settings, the report log, the registry of
/// protected processes and the running proxy. The exports are called on the application's thread;
/// the lock only keeps a stray call from another thread safe.
class Interceptor {
  public:
    static constexpr std::int32_t kGuarded = 0;
    static constexpr std::int32_t kNotThroughFilter = -1;
    static constexpr std::int32_t kProxyNotRunning = -2;
    static constexpr std::int32_t kNoSuchProcess = -3;
    static constexpr int kShutdownGraceMs = 5000;

    explicit Interceptor(std::string procRoot = "/proc");
    ~Interceptor();
    Interceptor(const Interceptor&) = delete;
    Interceptor& operator=(const Interceptor&) = delete;

    /// Starts the proxy, delivering to the application behind `windowHandle`. 0 when it listens,
    /// -1 when it could not start (the reason is logged and given by later failed guards).
    int initialize(std::uint64_t windowHandle, const char* assertionLogPath);

    /// 0 for a process whose mail flows through the filter; a negative code otherwise, with the text
    /// for the user in lastGuardError().
    std::int32_t guardProcess(std::uint32_t processId);

    /// The text of the last failed guardProcess, valid until the next call into the library; null
    /// before any failure.
    const wchar_t* lastGuardError() const;

    /// Stops the proxy (see ProxyServer::stop). Safe to call twice.
    void deinitialize();

    /// The registry, for the second way in (the preload hook's registrations).
    ProtectedProcesses& processes() { return _processes; }

    /// The text of a failed guard of a process that never fetched through the filter.
    static std::string howToProtect(std::uint16_t port);

  private:
    void _setLastError(const std::string& text);
    /// A server listening on the configured port or, when that is taken, on the port kept from an
    /// earlier run or the next free one (ProxyPort); records the port and tells the user of a change.
    std::unique_ptr<ProxyServer> _listen();

    mutable std::mutex _mutex;
    Settings _settings;
    ProtectedProcesses _processes;
    SocketOwners _owners;
    std::unique_ptr<AssertionLog> _log;
    std::unique_ptr<TlsContext> _tls;
    std::unique_ptr<VerdictClient> _verdicts;
    std::unique_ptr<ProxyServices> _services;
    std::unique_ptr<ProxyServer> _server;
    std::uint16_t _port = Settings::kDefaultPort;  // where e-mail programs reach the proxy
    std::string _startProblem = "the filter has not been started";
    std::wstring _lastError;
    bool _hasLastError = false;
};

}  // namespace interceptor
