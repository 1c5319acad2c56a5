#pragma once

#include <memory>

#include "platform/net/ProtocolClient.h"

namespace fs {

// Parts of a ws:// address.
struct WebSocketUrl {
    std::string host;
    std::string port;
    std::string path;
};
// Parses "ws://HOST:PORT[/PATH]"; nullopt for anything else.
std::optional<WebSocketUrl> ParseWebSocketUrl(const std::string& url);

// A WebSocket connection whose I/O runs on a thread of its own (Boost.Beast).
std::unique_ptr<ClientTransport> MakeWebSocketTransport(TransportInbox& inbox,
                                                        std::uint64_t generation);

// The multiplayer service over WebSocket: connect with settings.serverUrl = "ws://HOST:PORT".
std::unique_ptr<ProtocolClient> MakeWebSocketMultiplayer();

}  // namespace fs
