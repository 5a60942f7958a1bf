/*
 * Decides whether the local page server answers a request, using its Host, Origin, method, upgrade
 * flag, and token or cookie. It also builds the cookie and headers that answers carry. The
 * constructor fixes the token and the three accepted Host values for the port, and the other
 * members only read them. check tests Host first, then Origin, then a token in the address, and a
 * cookie only when the address has no token. Both token paths compare through sameSecret.
 */
#include "platform/html/PageRequestGuard.h"

#include <algorithm>

namespace windows::html {
namespace {

// Strips only spaces and tabs, which is what the cookie splitter needs around each name=value
// pair.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

/// Compares without an early exit, so that the time taken tells nothing about where a guess differs.
bool sameSecret(std::string_view a, std::string_view b) {
    // Unequal lengths return at once; only equal-length strings are compared byte by byte.
    if (a.size() != b.size()) {
        return false;
    }
    // ORs together the XOR of each byte pair, so one differing byte anywhere leaves it non-zero.
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

}  // namespace

PageRequestGuard::PageRequestGuard(std::string token, std::uint16_t port) : _token(std::move(token)) {
    const std::string suffix = ":" + std::to_string(port);
    _hosts = {"127.0.0.1" + suffix, "localhost" + suffix, "[::1]" + suffix};
}

bool PageRequestGuard::allowedHost(std::string_view host) const {
    // An exact, case-sensitive match on the whole value, so "LOCALHOST:8080" or a host without its
    // port is refused.
    return std::find(_hosts.begin(), _hosts.end(), host) != _hosts.end();
}

PageRequestGuard::Verdict PageRequestGuard::check(const PageRequest& request) const {
    if (!request.host || !allowedHost(*request.host)) {
        return Verdict::kForbidden;
    }
    const bool safeMethod = request.method == "GET" || request.method == "HEAD";
    if (request.origin) {
        if (*request.origin != "http://" + std::string(*request.host)) {
            return Verdict::kForbidden;
        }
    } else if (!safeMethod || request.upgrade) {
        return Verdict::kForbidden;
    }
    if (request.token) {
        // Only a plain navigation may hand over the token; a wrong one is refused, not ignored.
        if (!safeMethod || request.upgrade || !_hasToken(*request.token)) {
            return Verdict::kForbidden;
        }
        // The caller answers with the cookie; a request with a good token needs no cookie as well.
        return Verdict::kAdoptToken;
    }
    // Without a token in the address, only a cookie holding the token lets the request in.
    if (!request.cookie || !_cookieHasToken(*request.cookie)) {
        return Verdict::kForbidden;
    }
    return Verdict::kAllow;
}

bool PageRequestGuard::_hasToken(std::string_view candidate) const {
    return sameSecret(candidate, _token);
}

// Splits the header on ';', trims each pair and accepts the first whose name is this port's cookie
// and whose value matches the token. A pair without '=' is skipped, and a same-named pair with a
// wrong value does not stop the search.
bool PageRequestGuard::_cookieHasToken(std::string_view cookieHeader) const {
    const std::string name = cookieName();
    while (!cookieHeader.empty()) {
        const std::size_t end = cookieHeader.find(';');
        const std::string_view pair = trim(cookieHeader.substr(0, end));
        const std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos && pair.substr(0, equals) == name &&
            _hasToken(pair.substr(equals + 1))) {
            return true;
        }
        if (end == std::string_view::npos) {
            break;
        }
        cookieHeader.remove_prefix(end + 1);
    }
    return false;
}

std::string PageRequestGuard::cookieName() const {
    // The port follows the last colon of any host form.
    const std::string& host = _hosts.front();
    // For port 8080, this is the fixed prefix followed by "8080".
    return "yarrow-" + host.substr(host.rfind(':') + 1);
}

std::string PageRequestGuard::setCookie() const {
    return cookieName() + "=" + _token + "; Path=/; HttpOnly; SameSite=Strict";
}

std::vector<std::pair<std::string, std::string>> PageRequestGuard::responseHeaders(std::string_view host) {
    std::string policy =
        "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; font-src 'self'; "
        "connect-src 'self'";
    if (!host.empty()) {
        policy += " ws://" + std::string(host);
    }
    policy += "; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
    return {{"Content-Security-Policy", policy},
            {"X-Frame-Options", "DENY"},
            {"X-Content-Type-Options", "nosniff"},
            {"Referrer-Policy", "no-referrer"},
            {"Cross-Origin-Opener-Policy", "same-origin"},
            {"Cross-Origin-Resource-Policy", "same-origin"},
            {"Cache-Control", "no-store"}};
}

}  // namespace windows::html
