#pragma once

#include <string>

#include "platform/services/Multiplayer.h"

namespace fs {

// The room server the game uses when none is given: FOURSETS_SERVER, else this address.
inline constexpr const char* kDefaultServerUrl = "ws://127.0.0.1:7450";
std::string DefaultServerUrl();

// The application settings the game connects to a room server with; `caFile` (PEM) holds the
// authorities a wss:// server's certificate is checked against, empty for the system's.
MultiplayerSettings OnlineSettings(const std::string& serverUrl, const std::string& caFile = "");

}  // namespace fs
