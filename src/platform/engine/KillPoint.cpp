/*
 * Kills the process at a chosen pass of one named point, with the setting read from the
 * environment once per process.
 */
#include "platform/engine/KillPoint.h"

#include <signal.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace fs {

void KillPoint(const char* name) {
    static const char* const setting = std::getenv("FOURSETS_KILL_AT");
    if (!setting)
        return;
    // Other names return before the count: with "save:3", the third pass of "save" kills.
    static int passes = 0;
    std::string_view spec(setting);
    std::size_t colon = spec.find(':');
    if (spec.substr(0, colon) != name)
        return;
    int nth = colon == std::string_view::npos
                  ? 1
                  : std::atoi(std::string(spec.substr(colon + 1)).c_str());
    if (++passes >= nth)
        raise(SIGKILL);
}

}  // namespace fs
