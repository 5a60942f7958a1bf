#include "interceptor/AccountName.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace interceptor {
namespace {

bool isHostText(std::string_view host) {
    return !host.empty() && std::all_of(host.begin(), host.end(), [](unsigned char c) {
        return std::isalnum(c) != 0 || c == '.' || c == '-' || c == '_';
    });
}

bool isIpv6Text(std::string_view host) {
    return !host.empty() && std::all_of(host.begin(), host.end(), [](unsigned char c) {
        return std::isxdigit(c) != 0 || c == ':' || c == '.';
    });
}

// A port is taken only where the text before the next colon is all digits, so "host:alice" and
// "host:alice:x" name user "alice" and "alice:x" on port 110.
bool takePort(std::string_view& rest, std::uint16_t& port) {
    const auto colon = rest.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return true;
    }
    const auto digits = rest.substr(0, colon);
    if (!std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
        return true;
    }
    unsigned value = 0;
    const auto [ptr, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || ptr != digits.data() + digits.size() || value == 0 || value > 65535) {
        return false;
    }
    port = static_cast<std::uint16_t>(value);
    rest.remove_prefix(colon + 1);
    return true;
}

// A control character in the user would reach the server's command line: a bare CR or LF would end the
// USER command there and start a command of the sender's choosing.
bool isUserText(std::string_view user) {
    return !user.empty() &&
           std::none_of(user.begin(), user.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

}  // namespace

std::optional<AccountName> AccountName::parse(std::string_view text) {
    AccountName account;
    std::string_view rest;
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find("]:");
        if (close == std::string_view::npos || !isIpv6Text(text.substr(1, close - 1))) {
            return std::nullopt;
        }
        account.host = std::string(text.substr(1, close - 1));
        rest = text.substr(close + 2);
    } else {
        const auto colon = text.find(':');
        if (colon == std::string_view::npos || !isHostText(text.substr(0, colon))) {
            return std::nullopt;
        }
        account.host = std::string(text.substr(0, colon));
        rest = text.substr(colon + 1);
    }
    if (!takePort(rest, account.port) || !isUserText(rest)) {
        return std::nullopt;
    }
    account.user = std::string(rest);
    return account;
}

}  // namespace interceptor
