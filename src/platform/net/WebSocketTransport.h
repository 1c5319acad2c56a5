#pragma once

#include <memory>

#include "platform/net/ProtocolClient.h"

namespace fs {

// Parts of a ws:// or wss:// address.
struct WebSocketUrl {
    std::string host;
    std::string port;
    std::string path;
    bool tls = false;  // wss://
};
// Parses "ws://HOST:PORT[/PATH]" or "wss://HOST:PORT[/PATH]"; nullopt for anything else.
std::optional<WebSocketUrl> ParseWebSocketUrl(const std::string& url);

// A WebSocket connection whose I/O runs on a thread of its own (Boost.Beast); wss:// runs over
// TLS (OpenSSL) and refuses a server whose certificate does not verify for the host.
std::unique_ptr<ClientTransport> MakeWebSocketTransport(TransportInbox& inbox,
                                                        std::uint64_t generation);

// The multiplayer service over WebSocket: connect with settings.serverUrl = "ws://HOST:PORT" or
// "wss://HOST:PORT" (with settings.caFile for a private certificate authority).
std::unique_ptr<ProtocolClient> MakeWebSocketMultiplayer();

}  // namespace fs
