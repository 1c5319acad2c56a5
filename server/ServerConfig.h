#pragma once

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
};

}  // namespace fs::server
