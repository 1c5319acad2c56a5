#pragma once

#include <sys/types.h>
#include <optional>
#include <string>

namespace fs {

// Small files written whole: the new text goes to "<path>.new" with `mode` (0600 for what only
// the owner may read), is synced and renamed over `path`, so a reader sees the old text or the
// new, never a part; the folder is made when missing. False when any step failed (the old
// file then stays).
bool WriteFileWhole(const std::string& path, const std::string& text, mode_t mode);
// The text of `path` when it is at most `maxBytes`; nullopt when it is missing, unreadable
// or larger.
std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t maxBytes);

}  // namespace fs
