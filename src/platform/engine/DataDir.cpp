/*
 * Works out the data directory afresh on each call: the path given to Set wins, then two
 * environment variables, then a relative fallback. File only joins names and creates nothing, so
 * Ensure has to succeed before a new file is opened there.
 */
#include "platform/engine/DataDir.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs {

namespace {
std::string& Override() {
    static std::string dir;
    return dir;
}
}  // namespace

void DataDir::Set(std::string dir) {
    Override() = std::move(dir);
}

std::string DataDir::Get() {
    if (!Override().empty())
        return Override();
    // A variable that is set but empty counts as unset.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        return std::string(xdg) + "/foursets";
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::string(home) + "/.local/share/foursets";
    }
    return ".foursets";
}

bool DataDir::Ensure(std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(Get(), ec);
    if (ec) {
        if (error)
            *error = "cannot create data directory " + Get() + ": " + ec.message();
        return false;
    }
    return true;
}

std::string DataDir::File(const std::string& name) {
    return Get() + "/" + name;
}

}  // namespace fs
