/*
 * Encodes a picture as PNG in memory before opening the file, so a failed encoding leaves an
 * existing file untouched, and builds file names for captures.
 */
#include "platform/sdl/CapturePng.h"

#include <cstdio>

#include "platform/engine/PictureCodec.h"

namespace fs {

bool WritePngFile(const std::string& path, const Picture& picture, std::string* error) {
    std::vector<std::uint8_t> png = EncodePng(picture);
    if (png.empty()) {
        if (error)
            *error = "cannot encode the picture";
        return false;
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        if (error)
            *error = "cannot write " + path;
        return false;
    }
    bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    // fclose stands left of && so that it runs even after a short write. Its result counts because
    // buffered bytes may reach the disk only then.
    ok = std::fclose(f) == 0 && ok;
    if (!ok && error)
        *error = "cannot write " + path;
    return ok;
}

std::string CaptureFileName(int number, const std::string& name) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%03d-", number);
    std::string safe;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_';
        // Works byte by byte, so a two-byte UTF-8 character becomes two underscores.
        safe += ok ? c : '_';
    }
    if (safe.empty())
        safe = "capture";
    return prefix + safe + ".png";
}

}  // namespace fs
