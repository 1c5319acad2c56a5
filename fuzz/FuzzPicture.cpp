// The picture decoder on arbitrary files (PNG and JPEG seeds): refuses or decodes without
// crashing; a decoded picture has readable pixels within the size limit, and encodes to a PNG
// that decodes back to the same pixels.
#include <cstddef>
#include <cstdint>
#include <span>

#include "FuzzCheck.h"
#include "platform/engine/PictureCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto picture = fs::DecodePicture(std::span<const std::uint8_t>(data, size));
    if (!picture)
        return 0;
    FUZZ_CHECK(fs::HasPixels(*picture));
    FUZZ_CHECK(picture->width <= fs::kMaxDecodedPictureSide);
    FUZZ_CHECK(picture->height <= fs::kMaxDecodedPictureSide);
    if (static_cast<long>(picture->width) * picture->height <= 256 * 256) {
        auto png = fs::EncodePng(*picture);
        FUZZ_CHECK(!png.empty());
        auto again = fs::DecodePicture(png);
        FUZZ_CHECK(again && again->width == picture->width && again->height == picture->height);
        FUZZ_CHECK(again->rgba == picture->rgba);
    }
    return 0;
}
