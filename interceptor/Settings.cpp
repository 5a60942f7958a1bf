/*
 * Turns the config file's text and environment variables into a Settings value, and answers the
 * questions the proxy asks of it: which ports count as POP3 or implicit TLS, and which hosts may
 * get a password in plain text. `load` starts from the defaults, applies the file line by line
 * through `applyFile`, then each set variable through `apply`, so a variable overrides the file's
 * value for the same key. `apply` parses each value by key within bounds and leaves the field
 * unchanged when it rejects the value; rejections become problem texts and never stop the load.
 * Host comparisons all go through `hostKey`, so stored and checked names are normalised alike.
 */
#include "interceptor/Settings.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <utility>

namespace interceptor {
namespace {

// An all-blank text gives an empty view; otherwise the span from the first to the last non-blank,
// e.g. " 25 \r" gives "25".
std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

template <typename Number>
bool parseNumber(std::string_view text, Number minimum, Number maximum, Number& out) {
    Number value{};
    const auto* end = text.data() + text.size();
    // from_chars must consume the whole text, so "25x", " 25" or "+25" fail, and a value too large
    // for Number is an error rather than a wrap; `out` is written only on success.
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || ptr != end || value < minimum || value > maximum) {
        return false;
    }
    out = value;
    return true;
}

bool parseBool(std::string_view text, bool& out) {
    // Matching is case-sensitive: "Yes" or "ON" is rejected.
    static constexpr std::pair<std::string_view, bool> kWords[] = {
        {"yes", true}, {"true", true},   {"on", true},   {"1", true},
        {"no", false}, {"false", false}, {"off", false}, {"0", false},
    };
    for (const auto& [word, value] : kWords) {
        if (text == word) {
            out = value;
            return true;
        }
    }
    return false;
}

// A host as the proxy compares it: lower case, without the brackets of an IPv6 address or the dot
// that ends a fully qualified name.
std::string hostKey(std::string_view host) {
    // "[::1]" becomes "::1", so a bracketed address matches its bare form.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    // The size check keeps a lone "." as it is instead of turning it into an empty key.
    if (host.size() > 1 && host.back() == '.') {
        host.remove_suffix(1);
    }
    std::string key(host);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

// Host names separated by commas or blanks; false for an item that cannot be a host.
bool parseHosts(std::string_view text, std::vector<std::string>& out) {
    // Collected locally so that a rejected item leaves `out` untouched; a text of only separators
    // gives an empty list and clears earlier hosts.
    std::vector<std::string> hosts;
    std::size_t start = 0;
    while (start < text.size()) {
        // Consecutive separators give end == start and are skipped; npos at the text's end is
        // clamped to its size.
        const auto end = std::min(text.find_first_of(", \t", start), text.size());
        if (end > start) {
            auto host = hostKey(text.substr(start, end - start));
            const bool valid = !host.empty() && std::all_of(host.begin(), host.end(), [](unsigned char c) {
                return std::isalnum(c) != 0 || c == '.' || c == '-' || c == '_' || c == ':';
            });
            if (!valid) {
                return false;
            }
            hosts.push_back(std::move(host));
        }
        start = end + 1;
    }
    out = std::move(hosts);
    return true;
}

struct EnvironmentKey {
    const char* variable;
    const char* key;
};

// Applied in this order by `load`; each key must be one `apply` knows, or that variable is always
// reported as not valid.
constexpr EnvironmentKey kEnvironment[] = {
    {"YARROW_PROXY_PORT", "port"},
    {"YARROW_PROXY_VERDICT_TIMEOUT_MS", "verdict-timeout-ms"},
    {"YARROW_PROXY_MAX_MESSAGE_BYTES", "max-message-bytes"},
    {"YARROW_PROXY_IMPLICIT_TLS_PORTS", "implicit-tls-ports"},
    {"YARROW_PROXY_CA_FILE", "ca-file"},
    {"YARROW_PROXY_VERDICT_TIMES_FILE", "verdict-times-file"},
    {"YARROW_PROXY_UPSTREAM_TIMEOUT_MS", "upstream-timeout-ms"},
    {"YARROW_PROXY_CLIENT_TIMEOUT_MS", "client-timeout-ms"},
    {"YARROW_PROXY_PLAIN_TEXT_HOSTS", "plain-text-hosts"},
    {"YARROW_PROXY_PLAIN_TEXT_LOOPBACK", "plain-text-loopback"},
    {"YARROW_HOOK_PORTS", "hook-ports"},
};

}  // namespace

std::string Settings::filePath() {
    // XDG_CONFIG_HOME counts only when it is an absolute path; otherwise HOME is used.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
        return std::string(config) + "/yarrowspamfilter/interceptor.conf";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return std::string(home) + "/.config/yarrowspamfilter/interceptor.conf";
    }
    return {};
}

bool Settings::isImplicitTlsPort(std::uint16_t value) const {
    return std::find(implicitTlsPorts.begin(), implicitTlsPorts.end(), value) != implicitTlsPorts.end();
}

bool Settings::isPop3Port(std::uint16_t value) const {
    // 110 and 995 count even when implicit-tls-ports has been set to a list without 995.
    return value == 110 || value == 995 || isImplicitTlsPort(value) ||
           std::find(hookPorts.begin(), hookPorts.end(), value) != hookPorts.end();
}

bool Settings::isLoopbackHost(std::string_view host) {
    const auto key = hostKey(host);
    const std::string_view name = key;
    // ".localhost" is 10 characters, so the size check needs a label before it, as in
    // "a.localhost".
    if (name == "localhost" || (name.size() > 10 && name.substr(name.size() - 10) == ".localhost")) {
        return true;
    }
    in_addr v4{};
    if (::inet_pton(AF_INET, key.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    if (::inet_pton(AF_INET6, key.c_str(), &v6) == 1) {
        // Byte 12 is the first octet of the embedded IPv4 address in ::ffff:a.b.c.d.
        return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    }
    return false;
}

bool Settings::allowsPlainText(std::string_view host) const {
    if (plainTextLoopback && isLoopbackHost(host)) {
        return true;
    }
    // An exact match after normalisation; a listed "example.com" does not allow "pop.example.com".
    return std::find(plainTextHosts.begin(), plainTextHosts.end(), hostKey(host)) != plainTextHosts.end();
}

bool Settings::apply(std::string_view key, std::string_view value) {
    // Values are trimmed here, so both file and environment values may carry blanks; the key is
    // trimmed by `applyFile` instead.
    value = trim(value);
    if (key == "port") {
        return parseNumber<std::uint16_t>(value, 1, 65535, port);
    }
    if (key == "verdict-timeout-ms") {
        return parseNumber(value, 1, 3600000, verdictTimeoutMs);
    }
    if (key == "max-message-bytes") {
        return parseNumber<std::size_t>(value, 1, std::size_t{1} << 31, maxMessageBytes);
    }
    if (key == "upstream-timeout-ms") {
        return parseNumber(value, 1, 3600000, upstreamTimeoutMs);
    }
    if (key == "client-timeout-ms") {
        return parseNumber(value, 1, 86400000, clientIdleTimeoutMs);
    }
    if (key == "ca-file") {
        caFile = std::string(value);
        return true;
    }
    if (key == "verdict-times-file") {
        verdictTimesFile = std::string(value);
        return true;
    }
    if (key == "plain-text-hosts") {
        return parseHosts(value, plainTextHosts);
    }
    if (key == "plain-text-loopback") {
        return parseBool(value, plainTextLoopback);
    }
    if (key == "implicit-tls-ports" || key == "hook-ports") {
        std::vector<std::uint16_t> ports;
        std::size_t start = 0;
        // `<=` lets the item after the last comma be read: "995, 1995" reads "995", then "1995" up
        // to the end. An empty value gives an empty list, so "implicit-tls-ports =" drops the
        // default 995.
        while (start <= value.size()) {
            const auto comma = std::min(value.find(',', start), value.size());
            std::uint16_t one = 0;
            const auto item = trim(value.substr(start, comma - start));
            if (!item.empty()) {
                if (!parseNumber<std::uint16_t>(item, 1, 65535, one)) {
                    return false;
                }
                ports.push_back(one);
            }
            start = comma + 1;
        }
        (key == "hook-ports" ? hookPorts : implicitTlsPorts) = std::move(ports);
        return true;
    }
    return false;
}

std::vector<std::string> Settings::applyFile(std::string_view text) {
    std::vector<std::string> problems;
    std::size_t start = 0;
    int number = 0;
    while (start < text.size()) {
        const auto end = std::min(text.find('\n', start), text.size());
        auto line = text.substr(start, end - start);
        start = end + 1;
        // Blank and comment lines are counted too, so `number` matches the line as an editor shows
        // it.
        ++number;
        // Everything after '#' is dropped before trimming, so a '#' inside a value cuts it short.
        line = trim(line.substr(0, line.find('#')));
        if (line.empty()) {
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string_view::npos ||
            !apply(trim(line.substr(0, equals)), line.substr(equals + 1))) {
            problems.push_back("line " + std::to_string(number) +
                               " is not a valid setting: " + std::string(line));
        }
    }
    return problems;
}

Settings Settings::load(std::vector<std::string>& problems) {
    Settings settings;
    settings.file = filePath();
    if (const auto& path = settings.file; !path.empty()) {
        std::ifstream file(path, std::ios::binary);
        // A missing or unreadable file is skipped without a problem, leaving the defaults.
        if (file) {
            const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
            for (auto& problem : settings.applyFile(text)) {
                problems.push_back(path + ": " + problem);
            }
        }
    }
    for (const auto& entry : kEnvironment) {
        if (const char* value = std::getenv(entry.variable); value != nullptr) {
            if (!settings.apply(entry.key, value)) {
                problems.push_back(std::string(entry.variable) + " is not valid: " + value);
            }
        }
    }
    return settings;
}

}  // namespace interceptor
