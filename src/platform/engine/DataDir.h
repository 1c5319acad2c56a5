#pragma once

#include <string>

namespace fs {

// Where the stores and the log of this run live: the --data-dir given on the command line, or
// $XDG_DATA_HOME/foursets, or ~/.local/share/foursets.
class DataDir {
  public:
    static void Set(std::string dir);
    static std::string Get();
    // Creates the directory if needed; false (with `error` filled) when it cannot be made.
    static bool Ensure(std::string* error = nullptr);
    // A file in the data directory.
    static std::string File(const std::string& name);
};

}  // namespace fs
