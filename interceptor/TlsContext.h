#pragma once

#include <string>

using SSL_CTX = struct ssl_ctx_st;

namespace interceptor {

/// The client TLS configuration for upstream servers: TLS 1.2 or later, peer verification against
/// the system's trust store (or `caFile` when given, for tests and private CAs). Host names are
/// checked per connection (`Connection::startTls`). Shared by all sessions; OpenSSL contexts are
/// safe to use from several threads once built.
class TlsContext {
  public:
    /// Throws ProxyError when the trust store cannot be loaded.
    explicit TlsContext(const std::string& caFile);
    ~TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

    SSL_CTX* native() const { return _context; }

    /// The TLS library's oldest pending error of this thread, as text (empty when none); clears them.
    static std::string takeErrorText();

  private:
    SSL_CTX* _context;
};

}  // namespace interceptor
