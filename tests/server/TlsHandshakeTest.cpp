// Connections still in their TLS handshake hold a place each, and there are only so many
// places: a connection past them is closed at once, and a place comes back when its connection
// goes, so the memory of unfinished handshakes stays bounded.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/ChildServer.h"
#include "net/TestCertificates.h"
#include "server/RawClient.h"

namespace fs::testing {
namespace {

// A TCP connection that never starts its handshake.
int Silent(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<std::uint16_t>(port));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the server closed `fd` within `seconds` (the bound of a wait for an event, not a
// guess at how long the server takes).
bool ClosedByServer(int fd, int seconds) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, seconds * 1000) <= 0)
        return false;
    char byte;
    return ::recv(fd, &byte, 1, 0) <= 0;
}

TEST(TlsHandshakes, APlacePastTheBoundIsClosedAtOnceAndComesBackWhenItsHolderGoes) {
    const TestCertificates& certs = Certificates();
    ASSERT_TRUE(certs.ok()) << certs.error;
    ChildServer server;
    std::string error;
    // One I/O thread: the connections take their places in the order they were accepted.
    ASSERT_TRUE(server.Start({"--threads", "1", "--max-tls-handshakes", "2", "--hello-timeout",
                              "600", "--tls-cert", certs.serverCert, "--tls-key", certs.serverKey},
                             error))
        << error;
    std::vector<int> holders{Silent(server.port()), Silent(server.port())};
    ASSERT_GE(holders[0], 0);
    ASSERT_GE(holders[1], 0);
    const int third = Silent(server.port());
    ASSERT_GE(third, 0);
    EXPECT_TRUE(ClosedByServer(third, 60)) << "a third handshake was let in";
    ::close(third);
    EXPECT_FALSE(ClosedByServer(holders[0], 0)) << "a holder of a place was closed";

    ::close(holders[0]);
    ::close(holders[1]);
    // The places come back once the server has seen the two go; a greeting needs one.
    RawClient::Options options;
    options.tls = true;
    std::unique_ptr<RawClient> client;
    for (int attempt = 0; attempt < 600; ++attempt) {
        client = std::make_unique<RawClient>(server.port(), options);
        if (client->ok() && !client->Greet().empty())
            break;
        client.reset();
        ::usleep(100 * 1000);
    }
    ASSERT_TRUE(client) << "no place came back";
}

}  // namespace
}  // namespace fs::testing
