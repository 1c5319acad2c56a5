#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/engine/Picture.h"

namespace fs {

// Decodes a JPEG file in memory into an RGBA picture (alpha 255) with libjpeg. nullopt for
// anything the library reports, warnings about damaged data included, and for a picture wider
// or taller than `maxSide` (refused from its header, before any pixel is decoded).
std::optional<Picture> DecodeJpeg(std::span<const std::uint8_t> bytes, std::string name,
                                  int maxSide);

}  // namespace fs
