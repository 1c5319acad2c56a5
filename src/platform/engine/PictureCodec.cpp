#include "platform/engine/PictureCodec.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/engine/JpegDecode.h"

namespace fs {

namespace {

bool IsPng(std::span<const std::uint8_t> b) {
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return b.size() >= sizeof kSignature && std::memcmp(b.data(), kSignature, 8) == 0;
}

bool IsJpeg(std::span<const std::uint8_t> b) {
    return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* p = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

std::uint32_t ReadU32(std::span<const std::uint8_t> b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
           (std::uint32_t{b[at + 2]} << 8) | std::uint32_t{b[at + 3]};
}

// Bytes of the filtered rows of a w x h image (or one interlace pass): a filter byte per row.
std::uint64_t RowBytes(std::uint64_t w, std::uint64_t h, std::uint64_t bitsPerPixel) {
    if (w == 0 || h == 0)
        return 0;
    return h * (1 + (w * bitsPerPixel + 7) / 8);
}

// Whether the PNG's image data inflates to no more than the rows its header describes. The
// decoder grows its buffer for whatever the compressed data holds, so without this a small
// header could hide an inflate of hundreds of megabytes.
bool PngDataFitsItsHeader(std::span<const std::uint8_t> b) {
    std::uint32_t width = 0, height = 0;
    int depth = 0, colourType = -1, interlace = 0;
    bool header = false, ended = false;
    std::vector<std::uint8_t> data;
    for (std::size_t at = 8; at + 12 <= b.size();) {
        const std::uint32_t length = ReadU32(b, at);
        if (length > b.size() - at - 12)
            return false;
        const std::uint8_t* type = &b[at + 4];
        const std::uint8_t* body = &b[at + 8];
        if (std::memcmp(type, "IHDR", 4) == 0) {
            // One header, the first chunk: a later one would set the size of the buffer
            // below while the decoder reads the first.
            if (header || at != 8 || length < 13)
                return false;
            width = ReadU32(b, at + 8);
            height = ReadU32(b, at + 12);
            depth = body[8];
            colourType = body[9];
            interlace = body[12];
            header = true;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            // An empty first IDAT has the decoder copy nothing into a buffer it has not made
            // yet (a null pointer): refused, as no encoder writes one.
            if (length == 0 && data.empty())
                return false;
            data.insert(data.end(), body, body + length);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            ended = true;
            break;
        }
        at += 12 + static_cast<std::size_t>(length);
    }
    // Without IEND the file is cut short: its last chunk may claim more data than there is,
    // which the decoder would make room for (up to 2 GiB) before finding it missing.
    if (!header || !ended || data.empty())
        return false;
    int channels = 0;
    switch (colourType) {
        case 0:
        case 3:
            channels = 1;
            break;
        case 2:
            channels = 3;
            break;
        case 4:
            channels = 2;
            break;
        case 6:
            channels = 4;
            break;
        default:
            return false;
    }
    const std::uint64_t bits = static_cast<std::uint64_t>(channels) * depth;
    std::uint64_t expected = 0;
    if (interlace == 0) {
        expected = RowBytes(width, height, bits);
    } else {
        // The seven passes of Adam7: origin and spacing of each pass's pixels.
        static constexpr int kX0[7] = {0, 4, 0, 2, 0, 1, 0}, kY0[7] = {0, 0, 4, 0, 2, 0, 1};
        static constexpr int kDx[7] = {8, 8, 4, 4, 2, 2, 1}, kDy[7] = {8, 8, 8, 4, 4, 2, 2};
        for (int p = 0; p < 7; ++p) {
            const std::uint64_t pw = width > static_cast<std::uint32_t>(kX0[p])
                                         ? (width - kX0[p] + kDx[p] - 1) / kDx[p]
                                         : 0;
            const std::uint64_t ph = height > static_cast<std::uint32_t>(kY0[p])
                                         ? (height - kY0[p] + kDy[p] - 1) / kDy[p]
                                         : 0;
            expected += RowBytes(pw, ph, bits);
        }
    }
    if (expected == 0 || expected >= static_cast<std::uint64_t>(std::numeric_limits<int>::max()) ||
        data.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return false;
    }
    // One byte of room beyond the rows: filling it means the data holds more than the rows.
    std::vector<char> rows(static_cast<std::size_t>(expected) + 1);
    const int inflated = stbi_zlib_decode_buffer(rows.data(), static_cast<int>(rows.size()),
                                                 reinterpret_cast<const char*>(data.data()),
                                                 static_cast<int>(data.size()));
    return inflated >= 0 && static_cast<std::uint64_t>(inflated) <= expected;
}

struct StbFree {
    void operator()(stbi_uc* p) const { stbi_image_free(p); }
};

std::string FileName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

Picture MakePicture(std::string name, int width, int height) {
    assert(width > 0 && height > 0);
    Picture p;
    p.name = std::move(name);
    p.width = width;
    p.height = height;
    p.rgba.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    return p;
}

bool HasPixels(const Picture& picture) {
    if (picture.rgba.empty())
        return false;
    const bool consistent = picture.width > 0 && picture.height > 0 &&
                            picture.rgba.size() == static_cast<std::size_t>(picture.width) *
                                                       static_cast<std::size_t>(picture.height) * 4;
    assert(consistent && "picture bytes do not match its size");
    return consistent;
}

Picture ResizeNearest(const Picture& source, int width, int height, std::string name) {
    assert(HasPixels(source));
    Picture out = MakePicture(std::move(name), width, height);
    const std::int64_t sw = source.width, sh = source.height;
    for (int y = 0; y < height; ++y) {
        const std::int64_t sy = ((2 * std::int64_t{y} + 1) * sh) / (2 * std::int64_t{height});
        for (int x = 0; x < width; ++x) {
            const std::int64_t sx = ((2 * std::int64_t{x} + 1) * sw) / (2 * std::int64_t{width});
            std::memcpy(&out.rgba[(static_cast<std::size_t>(y) * width + x) * 4],
                        &source.rgba[static_cast<std::size_t>(sy * sw + sx) * 4], 4);
        }
    }
    return out;
}

std::vector<std::uint8_t> EncodePng(const Picture& picture) {
    std::vector<std::uint8_t> out;
    if (!HasPixels(picture))
        return out;
    if (picture.width > std::numeric_limits<int>::max() / 4)
        return out;
    if (stbi_write_png_to_func(&AppendBytes, &out, picture.width, picture.height, 4,
                               picture.rgba.data(), picture.width * 4) == 0) {
        out.clear();
    }
    return out;
}

std::optional<Picture> DecodePicture(std::span<const std::uint8_t> bytes, std::string name) {
    if (!IsPng(bytes) && !IsJpeg(bytes))
        return std::nullopt;
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return std::nullopt;
    }
    if (IsJpeg(bytes))
        return DecodeJpeg(bytes, std::move(name), kMaxDecodedPictureSide);
    const int length = static_cast<int>(bytes.size());
    int width = 0, height = 0, channels = 0;
    if (stbi_info_from_memory(bytes.data(), length, &width, &height, &channels) == 0) {
        return std::nullopt;
    }
    if (width <= 0 || height <= 0 || width > kMaxDecodedPictureSide ||
        height > kMaxDecodedPictureSide) {
        return std::nullopt;
    }
    if (IsPng(bytes) && !PngDataFitsItsHeader(bytes)) {
        return std::nullopt;
    }
    int w = 0, h = 0;
    std::unique_ptr<stbi_uc, StbFree> pixels(
        stbi_load_from_memory(bytes.data(), length, &w, &h, &channels, 4));
    if (!pixels || w != width || h != height)
        return std::nullopt;
    Picture out = MakePicture(std::move(name), w, h);
    std::memcpy(out.rgba.data(), pixels.get(), out.rgba.size());
    return out;
}

std::optional<Picture> LoadPictureFile(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[64 * 1024];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        if (bytes.size() + n > kMaxPictureFileBytes)
            return std::nullopt;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    if (std::ferror(file.get()))
        return std::nullopt;
    return DecodePicture(bytes, FileName(path));
}

}  // namespace fs
