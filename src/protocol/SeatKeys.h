#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace fs::protocol {

// The seat keys of one room: the credential a member gets at entry to take its seat back after
// its connection dropped. A key is 32 random bytes (64 hex digits) given only to its owner; the
// room keeps only its hash. It opens its seat while the member is connected (a new connection
// replaces one the room has not seen drop yet) and, once the seat is held, until the end of the
// grace period; never after, and never another room's seat (each room has its own keys).
// Time is given by the caller in seconds of a steady clock.
class SeatKeys {
  public:
    // A fresh key for `actor`, replacing any earlier one of that seat.
    std::string Issue(int actor);
    // The seat's connection dropped at `now`: its key opens it until `now + graceSeconds`.
    void Hold(int actor, double now, double graceSeconds);
    // The seat `key` opens at `now`, or nullopt. The key is used up: the seat's next entry
    // issues a new one.
    std::optional<int> Redeem(std::string_view key, double now);
    // The seat is given up (its grace ended, or its member left): its key opens nothing.
    void Forget(int actor);
    // Whether `actor`'s seat is held (dropped, its grace not yet over at `now`).
    bool Held(int actor, double now) const;

  private:
    struct Seat {
        std::array<unsigned char, 32> hash{};
        std::optional<double> heldUntil;  // set while the seat is held
    };
    std::map<int, Seat> m_seats;
};

}  // namespace fs::protocol
