#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace interceptor {

/// The real account behind the user name that an e-mail program gives the proxy: "host:user" or
/// "host:port:user" (an IPv6 address in brackets: "[::1]:110:user"). The user part is passed on as it
/// is and may itself hold colons or '@', but no control character (a CR, LF, tab, NUL or DEL would end or
/// bend the USER command sent upstream).
struct AccountName {
    static constexpr std::uint16_t kDefaultPort = 110;
    static constexpr const char* kExpectedForm =
        "the user name must have the form host:user or host:port:user, for example "
        "pop.example.com:alice or pop.example.com:995:alice";

    std::string host;
    std::uint16_t port = kDefaultPort;
    std::string user;

    /// The account named by `text`, or nothing when it has not one of the two forms.
    static std::optional<AccountName> parse(std::string_view text);
};

}  // namespace interceptor
