#include "interceptor/SocketOwners.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace interceptor {
namespace {

const std::uint32_t kLoopback = htonl(INADDR_LOOPBACK);

// Lines as the kernel writes them; 0x2B66 = 11110, 0xD431 = 54321.
const char kTcp[] =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0100007F:2B66 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 4242 1 0 100 "
    "0 0 10 0\n"
    "   1: 0100007F:2B66 0100007F:D431 01 00000000:00000000 00:00000000 00000000  1000        0 5151 1 0 20 "
    "4 30 10 -1\n"
    "   2: 0100007F:D431 0100007F:2B66 01 00000000:00000000 00:00000000 00000000  1000        0 6161 1 0 20 "
    "4 30 10 -1\n";
const char kTcp6[] =
    "  sl  local_address                         remote_address                        st tx_queue rx_queue "
    "tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0000000000000000FFFF00000100007F:D431 0000000000000000FFFF00000100007F:2B66 01 00000000:00000000 "
    "00:00000000 00000000  1000        0 7171 1 0 20 4 30 10 -1\n";

TEST(SocketOwnersTest, FindsTheClientEndInTheKernelsTables) {
    EXPECT_EQ(SocketOwners::findInode(kTcp, false, kLoopback, 54321, kLoopback, 11110), 6161u);
    // The proxy's own end and the listening socket are not the client's.
    EXPECT_EQ(SocketOwners::findInode(kTcp, false, kLoopback, 11110, kLoopback, 54321), 5151u);
    EXPECT_EQ(SocketOwners::findInode(kTcp, false, kLoopback, 54322, kLoopback, 11110), std::nullopt);
    // A dual-stack client socket shows the IPv4 peer as a mapped address.
    EXPECT_EQ(SocketOwners::findInode(kTcp6, true, kLoopback, 54321, kLoopback, 11110), 7171u);
    EXPECT_EQ(SocketOwners::findInode("", false, kLoopback, 54321, kLoopback, 11110), std::nullopt);
}

TEST(SocketOwnersTest, FindsThisProcessBehindARealLoopbackConnection) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_addr.s_addr = kLoopback;
    socklen_t size = sizeof server;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&server), size), 0);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&server), &size);
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&server), sizeof server), 0);
    sockaddr_in local{};
    ::getsockname(client, reinterpret_cast<sockaddr*>(&local), &size);

    const auto owners = SocketOwners().find(local.sin_addr.s_addr, ntohs(local.sin_port),
                                            server.sin_addr.s_addr, ntohs(server.sin_port));
    EXPECT_THAT(owners, ::testing::ElementsAre(::getpid()));
    ::close(client);
    ::close(listener);
}

}  // namespace
}  // namespace interceptor
