#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace interceptor {

/// What the proxy can be told without rebuilding it. Read once by `initialize` from the file
/// $XDG_CONFIG_HOME/yarrowspamfilter/interceptor.conf (lines "key = value", '#' starts a comment), then
/// from environment variables, which win. docs/interceptor.md lists the keys.
struct Settings {
    static constexpr std::uint16_t kDefaultPort = 11110;

    std::uint16_t port = kDefaultPort;
    // Well under the read time-outs of e-mail programs (fetchmail 300 s, mpop 180 s, Thunderbird and
    // Claws about 60 s), and far above the few milliseconds a classification takes.
    int verdictTimeoutMs = 10000;
    // Larger retrievals pass unchanged without classification; they are not worth holding in memory.
    std::size_t maxMessageBytes = 32u * 1024u * 1024u;
    // Ports on which the server speaks TLS from the first byte; other ports use STLS when offered.
    std::vector<std::uint16_t> implicitTlsPorts{995};
    // A trust store (PEM file) replacing the system's; empty: the system's trust store.
    std::string caFile;
    // For benchmarks: a file that gets one line per verdict, the microseconds from the retrieval's
    // last byte to the application's answer. Empty: none.
    std::string verdictTimesFile;
    int upstreamTimeoutMs = 120000;
    // RFC 1939 asks servers to wait at least 10 minutes for an idle client.
    int clientIdleTimeoutMs = 600000;
    // Servers towards which the user allows the password in plain text when they offer no STLS
    // (lower case, as written in the user name). Everything else must speak TLS.
    std::vector<std::string> plainTextHosts;
    // Loopback servers (localhost, 127.0.0.0/8, ::1) may speak plain text: the traffic stays on this
    // computer.
    bool plainTextLoopback = true;
    // The file these settings were read from (filePath() when loaded); named in texts for the user.
    std::string file;
    // Further ports of POP3 servers for the preload hook, beside 110, 995 and the implicit TLS ports.
    std::vector<std::uint16_t> hookPorts;

    bool isImplicitTlsPort(std::uint16_t value) const;

    /// Whether the preload hook follows connections to this server port: 110, 995, the implicit TLS
    /// ports and the hook ports.
    bool isPop3Port(std::uint16_t value) const;

    /// Whether the password may go to `host` (as written in the user name) in plain text.
    bool allowsPlainText(std::string_view host) const;

    /// Whether `host` names this computer's loopback interface: "localhost" or a name under
    /// ".localhost", an address in 127.0.0.0/8, ::1 or ::ffff:127.x.y.z. By name only: nothing is
    /// resolved.
    static bool isLoopbackHost(std::string_view host);

    /// Applies the "key = value" lines of `text` over these settings; unknown keys and bad values
    /// are listed in the returned problems (one text each) and otherwise ignored.
    std::vector<std::string> applyFile(std::string_view text);

    /// Applies one setting by key (the file's keys); false when the key or value is not valid.
    bool apply(std::string_view key, std::string_view value);

    /// The settings of this user: defaults, then the config file, then YARROW_PROXY_* variables.
    /// Problems go into `problems`.
    static Settings load(std::vector<std::string>& problems);

    /// $XDG_CONFIG_HOME/yarrowspamfilter/interceptor.conf (default ~/.config/...); empty without a
    /// home folder.
    static std::string filePath();
};

}  // namespace interceptor
