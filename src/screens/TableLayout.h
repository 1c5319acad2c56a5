#pragma once

#include "platform/engine/Math.h"
#include "rules/Seat.h"
#include "screens/Widgets.h"

namespace fs::layout {

// The authored screen layout in one table: a landscape screen of kWidth x kHeight logical
// units, origin at its centre, y up.
inline constexpr float kWidth = kScreenWidth;
inline constexpr float kHeight = kScreenHeight;

struct Fan {
    Vec3 position;  // of the container
    float tilt;     // the container's own tilt about the screen axis, degrees
    int spacing;    // CurvedHand m_position
    int rotation;   // CurvedHand m_rotation
    float scale = 1;
};

// Per seat. Every set on the table and every pile lies
// upright for the player; the other seats' hands are small face-down fans by their profiles.
struct SeatLayout {
    Fan hand;
    Fan table;
    Fan wonPile;
    Vec3 profile;      // the seat's avatar, name, points and status mark
    Vec3 emojiBubble;  // where its emoji shows and its coins start from
};

const SeatLayout& SeatAt(fs::Seat seat);
// The gap between the sets of the local hand.
inline constexpr int kHandSetGap = 60;
// Where the names of the local hand's sets stand, under the hand.
inline constexpr float kSetLabelY = -492;

// A seat's profile, relative to its position.
inline constexpr Vec3 kAvatar{0, 30, 0};
inline constexpr float kAvatarSide = 96;
inline constexpr Vec3 kNickname{0, -42, 0};
inline constexpr Vec3 kHandPoints{0, -74, 0};
inline constexpr float kProfileTextWidth = 260;
inline constexpr Vec3 kStatusMark{70, 62, 0};
inline constexpr Vec3 kAutoPlayMark{70, 20, 0};
inline constexpr float kMarkSide = 34;

inline constexpr Vec3 kCardStart{0, 40, 0};
inline constexpr Fan kCoinPile{{0, 45, 0}, 0, 12, 0};
inline constexpr Vec3 kPot{0, 40, 0};
// The trick's arrow turns on the pot, so the stake above and the trick's text below keep
// clear of it whichever way it points.
inline constexpr float kArrowSide = 96;
inline constexpr Vec3 kStake{0, 116, 0};
inline constexpr Vec3 kTrickText{0, -40, 0};
inline constexpr Vec3 kCardSize{120, 170, 1};

// The local player's buttons and the table's corners.
inline constexpr Vec3 kReadyButton{0, -150, 0};
inline constexpr Vec3 kPlayButton{790, -220, 0};
inline constexpr Vec3 kAutoPlayButton{790, -320, 0};
inline constexpr Vec3 kAutoSortButton{790, -420, 0};
// Play's place: Hint shows only while arranging, Play only once the hand is ready.
inline constexpr Vec3 kHintButton = kPlayButton;
inline constexpr Vec3 kEmojiButton{-820, -475, 0};
inline constexpr Vec3 kExitButton{-820, 490, 0};
inline constexpr Vec3 kScoreboardButton{820, 490, 0};
inline constexpr Vec3 kLegend{130, 512, 0};  // left end of the status marks' legend
// Online: the room name beside the exit button, the waiting text above the pot, the host's fill
// button below the ready button's place.
inline constexpr Vec3 kRoomName{-540, 490, 0};  // right of the exit button, left-aligned
inline constexpr float kRoomNameWidth = 270;
inline constexpr Vec3 kWaitingText{0, 230, 0};
inline constexpr Vec3 kTableNotice{0, 330, 0};  // "Reconnecting…", a failed deal check
inline constexpr Vec3 kFillBotsButton{0, -330, 0};
inline constexpr float kSideButtonWidth = 260;
inline constexpr float kSideButtonHeight = 80;

// The game speed slider: seconds of the hand loop's short waits.
inline constexpr float kSpeedMin = 0.5f;
inline constexpr float kSpeedMax = 4.0f;

}  // namespace fs::layout
