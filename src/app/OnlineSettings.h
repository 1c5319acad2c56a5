#pragma once

#include <string>

#include "platform/services/Multiplayer.h"

namespace fs {

// The room server the game uses when none is given: FOURSETS_SERVER, else this address.
inline constexpr const char* kDefaultServerUrl = "ws://127.0.0.1:7450";
std::string DefaultServerUrl();

// The application settings the game connects to a room server with.
MultiplayerSettings OnlineSettings(const std::string& serverUrl);

}  // namespace fs
