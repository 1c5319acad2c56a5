#pragma once

#include "platform/engine/Math.h"

namespace fs::layout {

// The authored screen layout in one table: a landscape screen of kWidth x kHeight logical
// units, origin at its centre, y up.
inline constexpr float kWidth = 1920;
inline constexpr float kHeight = 1080;

struct Fan {
    Vec3 position;  // of the container
    float tilt;     // the container's own tilt about the screen axis, degrees
    int spacing;    // CurvedHand m_position
    int rotation;   // CurvedHand m_rotation
};

// Per seat, in the order local, right, top, left.
struct SeatLayout {
    Fan hand;
    Fan table;
    Fan wonPile;
    Vec3 readyMarker;
    Vec3 emojiBubble;
};

const SeatLayout& Seat(int seat);  // 0 local, 1 right, 2 top, 3 left
inline constexpr Vec3 kCardStart{0, 0, 0};
inline constexpr Fan kCoinPile{{0, 120, 0}, 0, 12, 0};
inline constexpr Vec3 kCardSize{120, 170, 1};
// The game speed slider: seconds of the hand loop's short waits.
inline constexpr float kSpeedMin = 0.5f;
inline constexpr float kSpeedMax = 4.0f;

}  // namespace fs::layout
