#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace windows::shell {

/// What the mail proxy tells the application about its port. filter.so, loaded into the application,
/// rewrites $XDG_STATE_HOME/yarrowspamfilter/proxy-port (default ~/.local/state/...) whenever its proxy
/// starts listening, with the lines "port = N" and "pid = P" among others; the port is this run's when
/// P is the application's own process id. A missing file, another process or an unreadable line means
/// the proxy has not started in this run (dllassertions.txt says why).
class ProxyPortFile {
  public:
    /// The port that the proxy running in this process listens on, read from the file now.
    static std::optional<std::uint16_t> inUse();

    /// The rule itself: the port of `text` (the file's content) when its pid is `processId`.
    static std::optional<std::uint16_t> portOf(std::string_view text, long processId);

    /// The file, for given values of XDG_STATE_HOME and HOME (nullopt: unset); empty without either.
    static std::string path(const std::optional<std::string>& xdgStateHome,
                            const std::optional<std::string>& home);
};

}  // namespace windows::shell
