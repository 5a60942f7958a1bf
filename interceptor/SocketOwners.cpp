/*
 * Finds the user and the processes behind the client end of a loopback TCP connection by reading
 * the kernel's text tables under a configurable proc root. find and userOf both go through
 * _clientEnd, which asks findSocket to search net/tcp first and net/tcp6 second. findSocket prints
 * both endpoints the way the kernel does and compares them as text, field by field. find then
 * walks every numeric proc entry's fd folder, looking for a link naming that socket's inode. No
 * state is kept between calls beyond the root path.
 */
#include "interceptor/SocketOwners.h"

#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace interceptor {
namespace {

// The kernel prints addresses as the in-memory 32-bit words in hex, so on little-endian machines
// 127.0.0.1 reads "0100007F".
std::string addressText(std::uint32_t ip, std::uint16_t port, bool ipv6) {
    // 64 bytes cover the longest form, which is 32 hex digits, a colon, four port digits and the
    // terminator.
    char text[64];
    if (ipv6) {
        // A dual-stack socket lists an IPv4 peer in tcp6 as a mapped address: a fixed prefix
        // followed by the same 32-bit word that the IPv4 form prints.
        std::snprintf(text, sizeof text, "0000000000000000FFFF0000%08X:%04X", static_cast<unsigned>(ip),
                      port);
    } else {
        std::snprintf(text, sizeof text, "%08X:%04X", static_cast<unsigned>(ip), port);
    }
    return text;
}

// A file that cannot be opened yields an empty string, and findSocket then finds nothing in it.
std::string readAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Returns true only for a non-empty, all-digit name, so "." and ".." and non-process entries such
// as "self" are skipped.
bool isNumber(const char* name) {
    if (*name == '\0') {
        return false;
    }
    for (; *name != '\0'; ++name) {
        if (std::isdigit(static_cast<unsigned char>(*name)) == 0) {
            return false;
        }
    }
    return true;
}

// An fd folder that cannot be opened, as for other users' processes, simply counts as not holding
// the socket.
bool holdsSocket(const std::string& fdFolder, const std::string& link) {
    DIR* folder = ::opendir(fdFolder.c_str());
    if (folder == nullptr) {
        return false;
    }
    bool found = false;
    while (const dirent* entry = ::readdir(folder)) {
        if (!isNumber(entry->d_name)) {
            continue;
        }
        char target[128];
        const auto path = fdFolder + "/" + entry->d_name;
        // readlink writes no terminator, so the comparison uses the returned length. A failed read
        // (-1) or an empty target is ignored.
        const ssize_t size = ::readlink(path.c_str(), target, sizeof target - 1);
        // This compare is zero only when the link equals the first size bytes of target and both
        // have the same length.
        if (size > 0 && link.compare(0, std::string::npos, target, static_cast<std::size_t>(size)) == 0) {
            found = true;
            break;
        }
    }
    ::closedir(folder);
    return found;
}

}  // namespace

std::optional<SocketOwners::Socket> SocketOwners::findSocket(std::string_view table, bool ipv6,
                                                             std::uint32_t localIp, std::uint16_t localPort,
                                                             std::uint32_t remoteIp,
                                                             std::uint16_t remotePort) {
    const auto local = addressText(localIp, localPort, ipv6);
    const auto remote = addressText(remoteIp, remotePort, ipv6);
    std::istringstream lines{std::string(table)};
    std::string line;
    // The first line holds column titles and is dropped.
    std::getline(lines, line);  // the column titles
    while (std::getline(lines, line)) {
        // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
        std::istringstream fields(line);
        std::string slot, localField, remoteField, state, queues, timer, retransmits, timeout;
        unsigned long user = 0;
        unsigned long inode = 0;
        // The uid is the eighth whitespace-separated field and the inode the tenth. A short or
        // malformed row fails the extraction and is skipped, and the first row that matches wins.
        if (fields >> slot >> localField >> remoteField >> state >> queues >> timer >> retransmits >> user >>
                timeout >> inode &&
            localField == local && remoteField == remote && inode != 0) {
            return Socket{inode, static_cast<uid_t>(user)};
        }
    }
    return std::nullopt;
}

std::optional<SocketOwners::Socket> SocketOwners::_clientEnd(std::uint32_t clientIp, std::uint16_t clientPort,
                                                             std::uint32_t serverIp,
                                                             std::uint16_t serverPort) const {
    // The tcp6 table is read only when the IPv4 table has no match, because a dual-stack client
    // socket appears there instead.
    auto socket =
        findSocket(readAll(_procRoot + "/net/tcp"), false, clientIp, clientPort, serverIp, serverPort);
    if (!socket) {
        socket =
            findSocket(readAll(_procRoot + "/net/tcp6"), true, clientIp, clientPort, serverIp, serverPort);
    }
    return socket;
}

std::optional<uid_t> SocketOwners::userOf(std::uint32_t clientIp, std::uint16_t clientPort,
                                          std::uint32_t serverIp, std::uint16_t serverPort) const {
    const auto socket = _clientEnd(clientIp, clientPort, serverIp, serverPort);
    if (!socket) {
        return std::nullopt;
    }
    return socket->user;
}

std::vector<pid_t> SocketOwners::find(std::uint32_t clientIp, std::uint16_t clientPort,
                                      std::uint32_t serverIp, std::uint16_t serverPort) const {
    std::vector<pid_t> owners;
    const auto socket = _clientEnd(clientIp, clientPort, serverIp, serverPort);
    if (!socket) {
        return owners;
    }
    // For example, inode 6161 gives "socket:[6161]", which is the exact target text of an fd link
    // to that socket.
    const auto link = "socket:[" + std::to_string(socket->inode) + "]";
    DIR* proc = ::opendir(_procRoot.c_str());
    if (proc == nullptr) {
        return owners;
    }
    while (const dirent* entry = ::readdir(proc)) {
        // A socket can be held by several processes, so every match is collected, in readdir
        // order.
        if (isNumber(entry->d_name) && holdsSocket(_procRoot + "/" + entry->d_name + "/fd", link)) {
            owners.push_back(static_cast<pid_t>(std::stol(entry->d_name)));
        }
    }
    ::closedir(proc);
    return owners;
}

}  // namespace interceptor
