#include "interceptor/SocketOwners.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace interceptor {
namespace {

const std::uint32_t kLoopback = htonl(INADDR_LOOPBACK);

// Lines as the kernel writes them; 0x2B66 = 11110, 0xD431 = 54321, 0xD432 = 54322. The client end
// (row 2) belongs to user 65534; row 3 is a closed connection in TIME-WAIT, whose user column is 0.
const char kTcp[] =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0100007F:2B66 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 4242 1 0 100 "
    "0 0 10 0\n"
    "   1: 0100007F:2B66 0100007F:D431 01 00000000:00000000 00:00000000 00000000  1000        0 5151 1 0 20 "
    "4 30 10 -1\n"
    "   2: 0100007F:D431 0100007F:2B66 01 00000000:00000000 00:00000000 00000000 65534        0 6161 1 0 20 "
    "4 30 10 -1\n"
    "   3: 0100007F:D432 0100007F:2B66 06 00000000:00000000 03:00001770 00000000     0        0 0 3 "
    "0000000000000000\n";
const char kTcp6[] =
    "  sl  local_address                         remote_address                        st tx_queue rx_queue "
    "tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0000000000000000FFFF00000100007F:D431 0000000000000000FFFF00000100007F:2B66 01 00000000:00000000 "
    "00:00000000 00000000  1000        0 7171 1 0 20 4 30 10 -1\n";

::testing::Matcher<std::optional<SocketOwners::Socket>> isSocket(unsigned long inode, uid_t user) {
    using ::testing::AllOf;
    using ::testing::Field;
    using ::testing::Optional;
    return Optional(
        AllOf(Field(&SocketOwners::Socket::inode, inode), Field(&SocketOwners::Socket::user, user)));
}

TEST(SocketOwnersTest, FindsTheClientEndInTheKernelsTables) {
    EXPECT_THAT(SocketOwners::findSocket(kTcp, false, kLoopback, 54321, kLoopback, 11110),
                isSocket(6161, 65534));
    // The proxy's own end and the listening socket are not the client's.
    EXPECT_THAT(SocketOwners::findSocket(kTcp, false, kLoopback, 11110, kLoopback, 54321),
                isSocket(5151, 1000));
    // A closed connection tells neither its process nor its user.
    EXPECT_EQ(SocketOwners::findSocket(kTcp, false, kLoopback, 54322, kLoopback, 11110), std::nullopt);
    EXPECT_EQ(SocketOwners::findSocket(kTcp, false, kLoopback, 54323, kLoopback, 11110), std::nullopt);
    // A dual-stack client socket shows the IPv4 peer as a mapped address.
    EXPECT_THAT(SocketOwners::findSocket(kTcp6, true, kLoopback, 54321, kLoopback, 11110),
                isSocket(7171, 1000));
    EXPECT_EQ(SocketOwners::findSocket("", false, kLoopback, 54321, kLoopback, 11110), std::nullopt);
}

// A listening loopback socket; connect() gives the client end.
class Listener {
  public:
    Listener() : fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = kLoopback;
        socklen_t size = sizeof address;
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
        ::listen(fd, 1);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    }
    ~Listener() { ::close(fd); }
    /// The client's address of the next connection, accepted (and closed at once).
    sockaddr_in acceptOne() const {
        sockaddr_in client{};
        socklen_t size = sizeof client;
        ::close(::accept(fd, reinterpret_cast<sockaddr*>(&client), &size));
        return client;
    }
    int fd;
    sockaddr_in address{};
};

TEST(SocketOwnersTest, FindsThisProcessAndItsUserBehindARealLoopbackConnection) {
    const Listener server;
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&server.address), sizeof server.address),
              0);
    sockaddr_in local{};
    socklen_t size = sizeof local;
    ::getsockname(client, reinterpret_cast<sockaddr*>(&local), &size);

    const SocketOwners owners;
    const auto serverPort = ntohs(server.address.sin_port);
    EXPECT_THAT(owners.find(local.sin_addr.s_addr, ntohs(local.sin_port), kLoopback, serverPort),
                ::testing::ElementsAre(::getpid()));
    EXPECT_EQ(owners.userOf(local.sin_addr.s_addr, ntohs(local.sin_port), kLoopback, serverPort),
              ::geteuid());
    ::close(client);
    EXPECT_EQ(owners.userOf(local.sin_addr.s_addr, ntohs(local.sin_port), kLoopback, serverPort),
              std::nullopt);
}

TEST(SocketOwnersTest, TellsTheUserOfAClientThatIsNotThisUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can start a client as another user";
    }
    const Listener server;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // The client: gives up root, connects, and waits until the parent has looked.
        char done;
        ::close(ready[1]);
        // The socket is the user's who creates it.
        const bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const bool connected = dropped && ::connect(fd, reinterpret_cast<const sockaddr*>(&server.address),
                                                    sizeof server.address) == 0;
        ::_exit(connected && ::read(ready[0], &done, 1) >= 0 ? 0 : 1);
    }
    const sockaddr_in client = server.acceptOne();
    EXPECT_EQ(SocketOwners().userOf(client.sin_addr.s_addr, ntohs(client.sin_port), kLoopback,
                                    ntohs(server.address.sin_port)),
              65534u);
    ::close(ready[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace interceptor
