/*
 * Picks the room server address, where an empty FOURSETS_SERVER counts as unset, and fills in the
 * connection settings.
 */
#include "app/OnlineSettings.h"

#include <cstdlib>

namespace fs {

std::string DefaultServerUrl() {
    const char* env = std::getenv("FOURSETS_SERVER");
    return env && *env ? std::string(env) : std::string(kDefaultServerUrl);
}

MultiplayerSettings OnlineSettings(const std::string& serverUrl, const std::string& caFile) {
    return {"foursets", "1", serverUrl, caFile};
}

}  // namespace fs
