#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "interceptor/Settings.h"
#include "interceptor/hook/HookedSocket.h"

namespace interceptor {
class AssertionLog;
}

namespace interceptor::hook {

/// What the preload hook shares within one e-mail program: the settings (read at the first
/// connection to a possible POP3 server, never before, so other programs are not touched), the way to
/// the application and the report file. Both are looked up anew for every message in the state file
/// that filter.so rewrites at each start (ProxyPort), so a restarted application is found. Made once
/// and never destroyed: the program's threads may still call in while it exits. Any thread.
class HookRuntime : public HookedSocket::Outlet {
  public:
    static HookRuntime& instance();

    const Settings& settings() const { return _settings; }

    /// Hands a whole reply from `server` to the application (Pop3Conversation::Deliverer); returns
    /// what the e-mail program gets. Never throws.
    std::string deliver(const std::string& server, std::string reply, std::size_t statusEnd) override;

    /// A line for dllassertions.txt, prefixed with the program and its process id.
    void report(const std::string& text) override;

  private:
    HookRuntime();
    struct Application {
        std::string socket;
        std::string log;
    };
    Application _application() const;
    void _report(const std::string& logPath, const std::string& text);

    Settings _settings;
    std::string _program;
    std::mutex _mutex;  // guards the log
    std::string _logPath;
    std::unique_ptr<AssertionLog> _log;
};

}  // namespace interceptor::hook
