/*
 * Reads the port that the in-process mail proxy reported in a state file. inUse builds the file's
 * path with path from XDG_STATE_HOME and HOME, reads the whole file, and passes the text with the
 * current process id to portOf. portOf scans the key = value lines for port and pid. A missing
 * file, a bad number, a zero port or a pid other than this process's each give no port.
 */
#include "platform/shell/ProxyPortFile.h"

#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace windows::shell {
namespace {

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// Strips spaces, tabs and carriage returns, so both CRLF files and 'port = 11111' parse.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// from_chars must consume the whole text. '11111x' fails on its trailing character, and '70000'
// fails as out of range for a 16-bit port.
template <typename Number>
std::optional<Number> number(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<std::uint16_t> ProxyPortFile::portOf(std::string_view text, long processId) {
    std::optional<std::uint16_t> port;
    std::optional<long> pid;
    // Lines are split on '\n', and a last line without a newline is still read.
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const auto equals = line.find('=');
        // Comment lines and lines without '=' are skipped. A later port or pid line replaces an
        // earlier one, and a line that does not parse clears the value.
        if (line.starts_with('#') || equals == std::string_view::npos) {
            continue;
        }
        const std::string_view key = trimmed(line.substr(0, equals));
        const std::string_view value = trimmed(line.substr(equals + 1));
        if (key == "port") {
            port = number<std::uint16_t>(value);
        } else if (key == "pid") {
            pid = number<long>(value);
        }
    }
    // pid != processId also holds when pid is nullopt, so a file without a pid line yields
    // nothing.
    if (!port || *port == 0 || pid != processId) {
        return std::nullopt;
    }
    return port;
}

std::string ProxyPortFile::path(const std::optional<std::string>& xdgStateHome,
                                const std::optional<std::string>& home) {
    // As filter.so names it: a relative XDG_STATE_HOME is ignored, as the base directory rules say.
    if (xdgStateHome && xdgStateHome->starts_with('/')) {
        return *xdgStateHome + "/yarrowspamfilter/proxy-port";
    }
    // Used when XDG_STATE_HOME is not absolute. With neither variable usable, the empty result
    // tells inUse there is no file.
    if (home && !home->empty()) {
        return *home + "/.local/state/yarrowspamfilter/proxy-port";
    }
    return {};
}

std::optional<std::uint16_t> ProxyPortFile::inUse() {
    const std::string file = path(environment("XDG_STATE_HOME"), environment("HOME"));
    if (file.empty()) {
        return std::nullopt;
    }
    // A file that cannot be opened reads as empty text, which portOf turns into nullopt.
    std::ifstream in(file);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return portOf(text, static_cast<long>(::getpid()));
}

}  // namespace windows::shell
