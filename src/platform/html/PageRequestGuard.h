#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace windows::html {

/// What the page server knows of a request before it answers it.
struct PageRequest {
    std::string_view method;
    /// Header values; nothing when the header is missing.
    std::optional<std::string_view> host;
    std::optional<std::string_view> origin;
    std::optional<std::string_view> cookie;
    /// The value of the address's "token" parameter, when it has one.
    std::optional<std::string_view> token;
    /// A WebSocket upgrade.
    bool upgrade = false;
};

/// The security rules of the local page server, kept apart from the transport so that each is tested
/// on its own (docs/html-host.md, "Security"):
/// - Host must be exactly 127.0.0.1:PORT, localhost:PORT or [::1]:PORT (DNS rebinding);
/// - Origin, when sent, must be exactly "http://" + that Host; every request that is not GET or HEAD and
///   every WebSocket upgrade must send it (cross-site request forgery);
/// - every request carries the run's token: once in the address (the server then sets the cookie and
///   answers with the page, whose script drops the token from the address), after that in an HttpOnly,
///   SameSite=Strict cookie.
/// Immutable after construction; any thread.
class PageRequestGuard {
  public:
    enum class Verdict {
        kAllow,
        kForbidden,
        /// The address carried the right token: answer with the cookie (on the page itself, whose script
        /// drops the token from the address).
        kAdoptToken
    };

    /// token: the run's secret (32 hexadecimal digits); port: the server's port.
    PageRequestGuard(std::string token, std::uint16_t port);

    Verdict check(const PageRequest& request) const;

    /// "yarrow-PORT": one run's cookie does not shadow another's on the same loopback host.
    std::string cookieName() const;
    /// The Set-Cookie value that hands the token to the browser.
    std::string setCookie() const;
    /// The headers every answer carries (also refusals): no framing, the content policy, no sniffing,
    /// no referrer, no caching. `host` is the request's checked Host, for the WebSocket address.
    static std::vector<std::pair<std::string, std::string>> responseHeaders(std::string_view host);

    /// True for a Host value this server answers to.
    bool allowedHost(std::string_view host) const;

  private:
    bool _hasToken(std::string_view candidate) const;
    bool _cookieHasToken(std::string_view cookieHeader) const;

    std::string _token;
    std::vector<std::string> _hosts;
};

}  // namespace windows::html
