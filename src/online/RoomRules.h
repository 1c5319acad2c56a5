#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/services/Multiplayer.h"
#include "rules/Seat.h"

namespace fs {

class Random;

// The seat at which arrival `a` sits as seen from arrival `b` (arrivals numbered from 1 in the
// order they entered the room): `b` itself is Local, the arrivals after it follow in the play
// cycle.
Seat RelativeSeat(int a, int b);

// A random-match room name: "room#", a whole number from 0 to 999999998, and "#".
std::string RandomRoomName(Random& random);

// A room's name as players see it: without the suffix that keeps names apart ("#", digits
// if any, "#" at its end), so room#48213# shows as "room" and "friends#0123456#" as "friends".
// A name without such a suffix shows whole.
std::string ShownRoomName(const std::string& name);

// The room a player means by `name` in a room list: the room of that exact name, else the one
// room players see as `name` (ShownRoomName), else, when several show it, the only one of them
// that can be entered (open, a free seat). `room` is null when none is meant; `message` then
// says why: no room of that name, or the rooms that show it, by full name, to choose from.
struct NamedRoom {
    const RoomListEntry* room = nullptr;
    std::string message;
};
NamedRoom RoomByShownName(const std::vector<RoomListEntry>& rooms, const std::string& name);

// A random match joins only an open room of this game with a free seat, no password and the
// random-match fee, so that a search never charges a fee the player has not seen.
bool JoinableByRandomMatch(const RoomListEntry& room);

// The entrance fee written as decimal digits (0 to 10^9); nullopt for anything else.
std::optional<int> ParseFee(const std::string& text);

// The texts the player is shown when a room cannot be entered or the connection is lost.
std::string JoinFailureText(JoinFailure reason);
std::string DisconnectText(DisconnectCause cause, const std::string& detail);
std::string NotEnoughCoinsText(int fee);
// A room whose fee is not the one the player agreed to (shown, or given on the command line).
std::string FeeDiffersText(int roomFee, int agreedFee);

}  // namespace fs
