#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/Picture.h"

namespace fs {

// Widest and tallest picture DecodePicture accepts from outside input.
inline constexpr int kMaxDecodedPictureSide = 4096;
// Largest picture file LoadPictureFile reads.
inline constexpr std::size_t kMaxPictureFileBytes = std::size_t{64} << 20;

// A picture of the given size, every pixel transparent black.
Picture MakePicture(std::string name, int width, int height);

// Whether the picture carries readable pixels (a size and width * height * 4 bytes). A named
// picture without pixels is not readable; one whose bytes do not match its size is a bug.
bool HasPixels(const Picture& picture);

// `source` resampled to width x height with nearest-neighbour sampling (each target pixel takes
// the source pixel under its centre), stretched whatever the proportions. `source` must have
// pixels and the size must be positive.
Picture ResizeNearest(const Picture& source, int width, int height, std::string name = {});

// The PNG file of the picture (8-bit RGBA); empty when the picture has no pixels or encoding
// fails.
std::vector<std::uint8_t> EncodePng(const Picture& picture);

// Decodes a PNG or JPEG file in memory into an RGBA picture of its own size. The header is read
// first: anything that is not PNG or JPEG, a picture wider or taller than
// kMaxDecodedPictureSide, or malformed data gives nullopt without decoding further. PNG data
// that inflates beyond the rows its header describes is malformed too, so memory stays bounded
// by the picture's size whatever the file holds. JPEG files go to libjpeg (JpegDecode.h), which
// refuses damaged data it would otherwise only warn about.
std::optional<Picture> DecodePicture(std::span<const std::uint8_t> bytes, std::string name = {});

// Reads and decodes a PNG or JPEG file as DecodePicture does; nullopt when the file cannot be
// read, is larger than kMaxPictureFileBytes, or does not decode. The picture is named after the
// file (without its folders).
std::optional<Picture> LoadPictureFile(const std::string& path);

}  // namespace fs
