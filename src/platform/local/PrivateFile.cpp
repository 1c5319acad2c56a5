/*
 * Replaces small files through a synced temporary file and reads them back under a size limit. Any
 * failed write step removes the temporary file and leaves the target alone.
 */
#include "platform/local/PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs {

bool WriteFileWhole(const std::string& path, const std::string& text, mode_t mode) {
    std::error_code ec;
    // The error is not examined here: if the folder is still missing, the open below fails.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const std::string tmp = path + ".new";
    std::remove(tmp.c_str());  // a left-over of another mode would keep its mode
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, mode) == 0;  // whatever the umask left of it
    std::size_t done = 0;
    // write may take only part of the text: if 4096 of 10000 bytes go out, the next round offers
    // the remaining 5904.
    while (ok && done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        ok = n > 0;
        if (ok)
            done += static_cast<std::size_t>(n);
    }
    ok = ::fsync(fd) == 0 && ok;
    // close stands before ok so that it runs after an earlier failure too and the descriptor is
    // released.
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t maxBytes) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return std::nullopt;
    std::string text;
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        text.append(buf, n);
        // Checked after each block, so an oversized file is abandoned at most 4096 bytes past the
        // limit.
        if (text.size() > maxBytes) {
            std::fclose(f);
            return std::nullopt;
        }
    }
    // fread returns 0 both at the end and on an error; only ferror tells them apart.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
        return std::nullopt;
    return text;
}

}  // namespace fs
