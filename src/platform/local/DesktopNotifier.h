#pragma once

#include <string>
#include <vector>

namespace fs {

// Desktop notifications through the freedesktop notification service on the session bus,
// sent with gdbus. The texts travel as quoted values inside a fixed argument vector (no shell).
class DesktopNotifier {
  public:
    // True when a session bus is announced and gdbus is installed.
    static bool Available();
    // The argument vector that shows `summary` and `body` for `appName`.
    static std::vector<std::string> NotifyArguments(const std::string& appName,
                                                    const std::string& summary,
                                                    const std::string& body);
    // A text as a quoted string value of the bus's text format: 'it\'s'.
    static std::string Quote(const std::string& text);
    // Starts gdbus in the background; false when it cannot be started.
    static bool Show(const std::string& appName, const std::string& summary,
                     const std::string& body);
};

}  // namespace fs
