#pragma once

#include <vector>

#include "platform/engine/Picture.h"

// The pictures of the free-coin screens, drawn by code once per process.
namespace fs::content {

inline constexpr int kSlotSymbolSide = 64;
inline constexpr int kSlotSymbolCount = 21;

// The spinner's symbols, one per resting position of a strip (7 shapes in 3 colours), so two
// rows show the same symbol exactly when they rest at the same position.
const std::vector<Sprite>& SlotSymbols();
// The picture of the game's own advert.
const Sprite& HouseAdPicture();

}  // namespace fs::content
