#pragma once

#include "platform/engine/Picture.h"

// The pictures of the table and its overlays, drawn by code once per process.
namespace fs::content {

inline constexpr int kMarkSide = 64;

// Seat status marks, white on clear so the seat's colour tints them: waiting (an empty ring),
// ready (a tick in a disc), playing (a triangle pointing right in a disc) and automatic play
// (two arrows chasing round a disc).
const Sprite& WaitingMark();
const Sprite& ReadyMark();
const Sprite& PlayingMark();
const Sprite& AutoPlayMark();
// A gold coin seen from the front.
const Sprite& CoinIcon();
// The pot the stake lies in: a dark oval dish with a gold rim.
const Sprite& PotPicture();
// A close cross on a dark disc.
const Sprite& CloseMark();
// A soft round glow, white on clear (the seat whose turn it is).
const Sprite& TurnGlow();
// The arrow that points at a trick's winner: a red arrow pointing right, outlined in white and
// dark so it stands out on cards and coins alike.
const Sprite& TrickArrow();

}  // namespace fs::content
