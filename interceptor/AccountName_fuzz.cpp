// Feeds arbitrary user names to AccountName::parse, as an e-mail program's USER command brings them. An
// accepted name has a host of the allowed characters, a port other than 0 and a user; written back in
// the long form "host:port:user" (the host in brackets when it holds colons) it names the same account,
// and its user holds no control character (it goes into the upstream USER line as it is).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "interceptor/AccountName.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using interceptor::AccountName;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto account = AccountName::parse(text);
    if (!account) {
        return 0;
    }
    if (account->host.empty() || account->user.empty() || account->port == 0 ||
        account->host.find_first_of("[]") != std::string::npos) {
        std::abort();
    }
    for (const char c : account->user) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            std::abort();
        }
    }
    // The user is the end of the text: nothing of it is lost or changed.
    if (!text.ends_with(account->user)) {
        std::abort();
    }
    const bool bracketed = account->host.find(':') != std::string::npos;
    const std::string longForm = (bracketed ? "[" + account->host + "]" : account->host) + ":" +
                                 std::to_string(account->port) + ":" + account->user;
    const auto again = AccountName::parse(longForm);
    if (!again || again->host != account->host || again->port != account->port ||
        again->user != account->user) {
        std::abort();
    }
    return 0;
}
