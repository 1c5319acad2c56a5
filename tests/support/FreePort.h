#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fs::testing {

// A loopback port no socket of this machine holds at the moment of asking (a server started
// on it may still lose a race for it; its caller retries with another).
inline int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t size = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size);
    close(fd);
    return ntohs(addr.sin_port);
}

}  // namespace fs::testing
