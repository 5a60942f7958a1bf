#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace interceptor {

/// The port the proxy listens on, kept in a small state file (docs/interceptor.md):
/// $XDG_STATE_HOME/yarrowspamfilter/proxy-port, default ~/.local/state/yarrowspamfilter/proxy-port.
/// When the configured port is taken (another user's proxy, another program), the proxy takes the next
/// free one and keeps it from run to run, since the user's e-mail programs are then set to it. The file
/// is rewritten at every start and names the process that listens, so the application (which loads
/// the proxy) can tell the port in use now. Used on the application's thread.
class ProxyPort {
  public:
    // How many ports above the configured one are tried before any free port will do.
    static constexpr int kNeighbours = 100;

    struct State {
        std::uint16_t port = 0;        // the port the proxy listened on
        std::uint16_t configured = 0;  // the configured port it stood in for
        pid_t pid = 0;                 // the process it ran in
        // Where the preload hook of e-mail programs started through yarrow-run finds the application
        // of this run and its report file; empty when not known.
        std::string socket;
        std::string assertionLog;
    };

    /// `path` empty: nothing is remembered.
    explicit ProxyPort(std::string path) : _path(std::move(path)) {}

    /// $XDG_STATE_HOME/yarrowspamfilter/proxy-port (default ~/.local/state/...); empty without a home.
    static std::string defaultPath();

    const std::string& path() const { return _path; }

    /// The state in the file; nothing when it is missing or not valid.
    std::optional<State> read() const;

    /// The port taken on an earlier run in place of `configured`, when there is one.
    std::optional<std::uint16_t> remembered(std::uint16_t configured) const;

    /// The ports to try, in order: the remembered one, `configured`, the kNeighbours ports above it,
    /// then 0 (any free port).
    std::vector<std::uint16_t> candidates(std::uint16_t configured) const;

    /// Writes the state (folder created 0700, file replaced at once); the problem's text, or empty.
    std::string write(const State& state) const;

    /// The file's text for `state`.
    static std::string format(const State& state);

    /// The state in `text`; nothing unless it names a valid port and configured port.
    static std::optional<State> parse(std::string_view text);

  private:
    std::string _path;
};

}  // namespace interceptor
