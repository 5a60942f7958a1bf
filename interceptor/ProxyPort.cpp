/*
 * Finds, reads and writes the small key = value state file that records the port the proxy listens
 * on, the configured port it stands in for and its process. format and parse are inverse for the
 * fields they both know. read loads and parses the file, remembered picks a port taken on an
 * earlier run, and candidates orders the ports to try. write replaces the file whole.
 */
#include "interceptor/ProxyPort.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace interceptor {
namespace {

// Strips blanks, tabs and CRs at both ends, so files with CR LF line ends still parse; text made
// only of those gives empty.
std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// True only when the whole text is one number that fits Number: "80x" stops early, "99999999999"
// overflows an unsigned, and "-1" is no unsigned number, so each fails.
template <typename Number>
bool parseNumber(std::string_view text, Number& out) {
    const auto* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, out);
    return !text.empty() && error == std::errc() && ptr == end;
}

std::string failure(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

}  // namespace

std::string ProxyPort::defaultPath() {
    // A relative XDG_STATE_HOME is ignored, and with no usable HOME the path stays empty, which
    // turns reading and writing off.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/') {
        return std::string(state) + "/yarrowspamfilter/proxy-port";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        return std::string(home) + "/.local/state/yarrowspamfilter/proxy-port";
    }
    return {};
}

std::string ProxyPort::format(const State& state) {
    return "# Yarrow Spam Filter's mail proxy, rewritten at each start: the port it listens on, the "
           "configured\n"
           "# port it stands in for (another one was taken), and the process it runs in.\n"
           "port = " +
           std::to_string(state.port) + "\nconfigured-port = " + std::to_string(state.configured) +
           "\npid = " + std::to_string(state.pid) + "\n" +
           (state.socket.empty() ? std::string() : "socket = " + state.socket + "\n") +
           (state.assertionLog.empty() ? std::string() : "assertion-log = " + state.assertionLog + "\n");
}

std::optional<ProxyPort::State> ProxyPort::parse(std::string_view text) {
    State state;
    unsigned port = 0;
    unsigned configured = 0;
    long pid = 0;
    while (!text.empty()) {
        const auto end = std::min(text.find('\n'), text.size());
        auto line = trim(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        const auto equals = line.find('=');
        // Blank lines, comments and lines without '=' are skipped; keys other than the five known
        // ones are ignored, and a repeated key keeps its last value.
        if (line.empty() || line.front() == '#' || equals == std::string_view::npos) {
            continue;
        }
        const auto key = trim(line.substr(0, equals));
        const auto value = trim(line.substr(equals + 1));
        if (key == "socket" || key == "assertion-log") {
            (key == "socket" ? state.socket : state.assertionLog) = std::string(value);
            continue;
        }
        const bool valid = key == "port"              ? parseNumber(value, port)
                           : key == "configured-port" ? parseNumber(value, configured)
                           : key == "pid"             ? parseNumber(value, pid)
                                                      : true;
        // One malformed number rejects the whole file, not just that line.
        if (!valid) {
            return std::nullopt;
        }
    }
    // Checked before narrowing: port = 70000 would otherwise become 4464. A missing pid stays 0
    // and passes.
    if (port == 0 || port > 65535 || configured == 0 || configured > 65535 || pid < 0) {
        return std::nullopt;
    }
    state.port = static_cast<std::uint16_t>(port);
    state.configured = static_cast<std::uint16_t>(configured);
    state.pid = static_cast<pid_t>(pid);
    return state;
}

std::optional<ProxyPort::State> ProxyPort::read() const {
    if (_path.empty()) {
        return std::nullopt;
    }
    std::ifstream file(_path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return parse(text);
}

std::optional<std::uint16_t> ProxyPort::remembered(std::uint16_t configured) const {
    const auto state = read();
    // Only a file written for this same configured port counts, and only when it stood in with
    // another port.
    if (!state || state->configured != configured || state->port == configured) {
        return std::nullopt;
    }
    return state->port;
}

std::vector<std::uint16_t> ProxyPort::candidates(std::uint16_t configured) const {
    std::vector<std::uint16_t> ports;
    if (const auto port = remembered(configured)) {
        ports.push_back(*port);
    }
    ports.push_back(configured);
    // Counted in int, so near the top the list stops at 65535: configured 65500 gets 35
    // neighbours. For 110 with 1110 remembered, the list is 1110, 110, 111 to 210, then 0.
    for (int step = 1; step <= kNeighbours && configured + step <= 65535; ++step) {
        ports.push_back(static_cast<std::uint16_t>(configured + step));
    }
    ports.push_back(0);
    return ports;
}

std::string ProxyPort::write(const State& state) const {
    if (_path.empty()) {
        return "there is no home folder to keep it in";
    }
    // Every missing folder on the way, private like the rest of the user's state.
    for (auto slash = _path.find('/', 1); slash != std::string::npos; slash = _path.find('/', slash + 1)) {
        if (::mkdir(_path.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST) {
            return failure("cannot create " + _path.substr(0, slash), errno);
        }
    }
    // Written beside and renamed over, so a reader never sees half a file.
    const auto temporary = _path + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return failure("cannot write " + temporary, errno);
    }
    const auto text = format(state);
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // Saved before close can overwrite errno.
    const int error = errno;
    if (::close(fd) != 0 || !written) {
        ::unlink(temporary.c_str());
        // A whole write that close then failed reports close's error.
        return failure("cannot write " + temporary, written ? errno : error);
    }
    if (::rename(temporary.c_str(), _path.c_str()) != 0) {
        const int renameError = errno;
        ::unlink(temporary.c_str());
        return failure("cannot replace " + _path, renameError);
    }
    return {};
}

}  // namespace interceptor
