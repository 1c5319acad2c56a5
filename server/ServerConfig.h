#pragma once

#include <cstddef>
#include <string>

#include "protocol/Limits.h"

namespace fs::server {

namespace accounts {
class AccountService;
}

// What the room server is started with.
struct ServerConfig {
    std::string host = "127.0.0.1";
    unsigned short port = 0;  // 0: a free port chosen by the system
    std::string appId = "foursets";
    std::string appVersion = "1";
    int threads = 4;  // I/O threads
    protocol::Limits limits;
    // The account service; nullptr: the server offers rooms only.
    accounts::AccountService* accounts = nullptr;

    // Defences against clients that hold resources without playing.
    double helloTimeoutSeconds = 5;      // from TCP accept to a greeted connection
    double frameTimeoutSeconds = 10;     // from the first frame of a message to its last
    double closeTimeoutSeconds = 2;      // for the client to answer the server's close
    std::size_t descriptorReserve = 64;  // descriptors never used for connections
    std::size_t maxConnectionsPerAddress = 32;
    // TLS handshakes under way at once; a connection past them is closed at once, so the
    // memory of connections that have not finished their handshake stays bounded.
    std::size_t maxTlsHandshakes = 256;
    std::size_t maxRoomsPerAddress = 16;
    double passwordDelaySeconds = 0.5;  // after the first wrong password; doubles each time
    double passwordMaxDelaySeconds = 8;
    // Rooms created with the option server_run have the server as their master (and the
    // welcome says the server offers them); off, the option is ignored.
    bool serverRun = false;  // (the grace of a dropped seat: limits.rejoinSeconds)

    // Both set: the server speaks TLS (wss://) with this certificate chain and private key (PEM
    // files); both empty: plain ws://.
    std::string tlsCertFile;
    std::string tlsKeyFile;
};

}  // namespace fs::server
