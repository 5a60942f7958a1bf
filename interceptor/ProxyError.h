#pragma once

#include <stdexcept>
#include <string>

namespace interceptor {

/// A failure inside the proxy: a connection that closed, timed out or broke, a refused TLS session.
/// The text is plain English meant for the assertion log or, where `kind` says so, for the client.
class ProxyError : public std::runtime_error {
  public:
    enum class Kind {
        kClosed,           // the peer closed the connection
        kTimeout,          // nothing arrived in time
        kStopped,          // the proxy is shutting down
        kFailed,           // a system call or the TLS library failed
        kRefused,          // the upstream session was refused (TLS verification, bad server)
        kPortUnavailable,  // the proxy cannot listen on that port (taken, or not allowed)
    };

    ProxyError(Kind kind, const std::string& text) : std::runtime_error(text), _kind(kind) {}

    Kind kind() const { return _kind; }

  private:
    Kind _kind;
};

}  // namespace interceptor
