#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace interceptor {

/// Finds the user and the processes behind a loopback TCP connection to the proxy, the way `ss -ep`
/// does: the client end's row in /proc/net/tcp (or tcp6, for dual-stack sockets) gives the socket's
/// inode and the user who owns it; the processes are those whose /proc/<pid>/fd holds
/// "socket:[inode]". Processes of other users are skipped where /proc hides them; the tables list
/// every user's sockets. Stateless; any thread.
class SocketOwners {
  public:
    /// One socket's row in a kernel table.
    struct Socket {
        unsigned long inode;
        uid_t user;  // who created it, as the kernel keeps it for the socket's life
    };

    /// `procRoot` is "/proc" outside tests.
    explicit SocketOwners(std::string procRoot = "/proc") : _procRoot(std::move(procRoot)) {}

    /// The processes holding the client end of the IPv4 connection clientIp:clientPort ->
    /// serverIp:serverPort (addresses in network byte order, ports in host order).
    std::vector<pid_t> find(std::uint32_t clientIp, std::uint16_t clientPort, std::uint32_t serverIp,
                            std::uint16_t serverPort) const;

    /// The user who owns the client end of that connection; nothing when the connection is not in the
    /// tables as an open socket (the client has closed it already, or /proc cannot be read).
    std::optional<uid_t> userOf(std::uint32_t clientIp, std::uint16_t clientPort, std::uint32_t serverIp,
                                std::uint16_t serverPort) const;

    /// The open socket with that local and remote address in a /proc/net/tcp or tcp6 table (tcp6
    /// lists IPv4 peers of dual-stack sockets as ::ffff:a.b.c.d). Rows without an inode (closed
    /// sockets, TIME-WAIT) are skipped: their user column means nothing.
    static std::optional<Socket> findSocket(std::string_view table, bool ipv6, std::uint32_t localIp,
                                            std::uint16_t localPort, std::uint32_t remoteIp,
                                            std::uint16_t remotePort);

  private:
    std::optional<Socket> _clientEnd(std::uint32_t clientIp, std::uint16_t clientPort, std::uint32_t serverIp,
                                     std::uint16_t serverPort) const;

    std::string _procRoot;
};

}  // namespace interceptor
