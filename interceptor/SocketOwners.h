#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace interceptor {

/// Finds the processes behind a loopback TCP connection to the proxy, the way `ss -p` does: the
/// connection's socket inode from /proc/net/tcp (or tcp6, for dual-stack sockets), then the processes
/// whose /proc/<pid>/fd holds "socket:[inode]". Processes of other users are skipped where /proc hides
/// them. Stateless; any thread.
class SocketOwners {
  public:
    /// `procRoot` is "/proc" outside tests.
    explicit SocketOwners(std::string procRoot = "/proc") : _procRoot(std::move(procRoot)) {}

    /// The processes holding the client end of the IPv4 connection clientIp:clientPort ->
    /// serverIp:serverPort (addresses in network byte order, ports in host order).
    std::vector<pid_t> find(std::uint32_t clientIp, std::uint16_t clientPort, std::uint32_t serverIp,
                            std::uint16_t serverPort) const;

    /// The inode of the socket with that local and remote address in a /proc/net/tcp or tcp6 table
    /// (tcp6 lists IPv4 peers of dual-stack sockets as ::ffff:a.b.c.d).
    static std::optional<unsigned long> findInode(std::string_view table, bool ipv6, std::uint32_t localIp,
                                                  std::uint16_t localPort, std::uint32_t remoteIp,
                                                  std::uint16_t remotePort);

  private:
    std::string _procRoot;
};

}  // namespace interceptor
