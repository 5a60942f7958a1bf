#include "interceptor/Settings.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace interceptor {
namespace {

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
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || ptr != end || value < minimum || value > maximum) {
        return false;
    }
    out = value;
    return true;
}

struct EnvironmentKey {
    const char* variable;
    const char* key;
};

constexpr EnvironmentKey kEnvironment[] = {
    {"YARROW_PROXY_PORT", "port"},
    {"YARROW_PROXY_VERDICT_TIMEOUT_MS", "verdict-timeout-ms"},
    {"YARROW_PROXY_MAX_MESSAGE_BYTES", "max-message-bytes"},
    {"YARROW_PROXY_IMPLICIT_TLS_PORTS", "implicit-tls-ports"},
    {"YARROW_PROXY_CA_FILE", "ca-file"},
    {"YARROW_PROXY_UPSTREAM_TIMEOUT_MS", "upstream-timeout-ms"},
    {"YARROW_PROXY_CLIENT_TIMEOUT_MS", "client-timeout-ms"},
};

std::string configFilePath() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
        return std::string(config) + "/yarrowspamfilter/interceptor.conf";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return std::string(home) + "/.config/yarrowspamfilter/interceptor.conf";
    }
    return {};
}

}  // namespace

bool Settings::isImplicitTlsPort(std::uint16_t value) const {
    return std::find(implicitTlsPorts.begin(), implicitTlsPorts.end(), value) != implicitTlsPorts.end();
}

bool Settings::apply(std::string_view key, std::string_view value) {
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
    if (key == "implicit-tls-ports") {
        std::vector<std::uint16_t> ports;
        std::size_t start = 0;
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
        implicitTlsPorts = std::move(ports);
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
        ++number;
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
    if (const auto path = configFilePath(); !path.empty()) {
        std::ifstream file(path, std::ios::binary);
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
