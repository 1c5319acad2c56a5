#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace fs {

// The four places at the table, as seen from the dealing device: offline this device, in an
// online room its master (so every device of a room breaks ties in the same order).
enum class Seat : std::uint8_t { Local = 0, Right = 1, Top = 2, Left = 3 };

inline constexpr std::size_t kSeatCount = 4;

// The play cycle, counter-clockwise on the screen: every order of play is this started at a seat.
inline constexpr std::array<Seat, 4> kPlayOrder{Seat::Local, Seat::Right, Seat::Top, Seat::Left};
// The other seats in play order after the local one: the bots of an offline table, the other
// devices' seats online.
inline constexpr std::array<Seat, 3> kOtherSeats{Seat::Right, Seat::Top, Seat::Left};
// The order that breaks equal set values of a trick and orders the cards its winner takes.
inline constexpr std::array<Seat, 4> kTrickTieOrder{Seat::Local, Seat::Top, Seat::Left,
                                                    Seat::Right};
// The order that keeps equal totals apart in the ranking at the end of a match.
inline constexpr std::array<Seat, 4> kRankingTieOrder{Seat::Local, Seat::Top, Seat::Right,
                                                      Seat::Left};

// The seat's index into arrays held per seat (its place in the play cycle).
constexpr std::size_t Index(Seat seat) {
    return static_cast<std::size_t>(seat);
}

// The seat's place in the trick tie order (0 to 3).
constexpr int TrickTieRank(Seat seat) {
    for (std::size_t i = 0; i < kTrickTieOrder.size(); ++i) {
        if (kTrickTieOrder[i] == seat)
            return static_cast<int>(i);
    }
    return -1;
}

// The seat `steps` places after `seat` in the play cycle.
constexpr Seat PlayAfter(Seat seat, std::size_t steps = 1) {
    return kPlayOrder[(Index(seat) + steps) % kSeatCount];
}

// The seat that leads the hand after `handsPlayed` closed hands: the lead passes along the play
// cycle from the local seat, one place a hand.
constexpr Seat HandLeader(std::size_t handsPlayed) {
    return PlayAfter(Seat::Local, handsPlayed);
}

// "local", "right", "top" or "left".
constexpr std::string_view SeatName(Seat seat) {
    constexpr std::array<std::string_view, 4> kNames{"local", "right", "top", "left"};
    return kNames[Index(seat)];
}

// The seat of a name given by SeatName; nullopt for any other text.
constexpr std::optional<Seat> SeatNamed(std::string_view name) {
    for (Seat s : kPlayOrder) {
        if (SeatName(s) == name)
            return s;
    }
    return std::nullopt;
}

}  // namespace fs
