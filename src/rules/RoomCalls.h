#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "protocol/Types.h"
#include "rules/Card.h"
#include "rules/MatchState.h"
#include "rules/Seat.h"

namespace fs {

struct MatchEvent;

// One remote call of a room that carries a step of the match: its method and its arguments,
// without the room name every sender appends last.
struct RoomCall {
    std::string method;
    std::vector<protocol::Value> args;
    bool operator==(const RoomCall&) const = default;
};

// The calls as the side that runs a room's match sends them (the server of a server-run room,
// the master device of the others) and as a seat sends its own steps. A card is sent as its
// text code; a card the sender does not see is sent as "".
RoomCall ReadyCall(const std::string& userId);
RoomCall TurnCall(const std::string& userId);
RoomCall SetCall(const std::string& userId, std::span<const Card* const> cards);
RoomCall TrickCall();
RoomCall ScoreboardCall();
RoomCall FinishCall();
RoomCall StartRoomCall();
// A seat's hand, to the one member who plays it.
RoomCall HandCall(std::span<const Card* const> hand);
// The seats' user ids for the next hand, in the play cycle of the dealing side.
RoomCall NewHandCall(const std::array<std::string, kSeatCount>& ids);

// The set the room's bot plays for a person whose turn time ran out, on every side that runs a
// room's match alike: the front of the automatic arrangement of what the seat holds, of the
// size due. Empty unless the seat is to play.
CardList TimedOutSet(const MatchState& match, Seat seat);

// The call that tells every device of the driver's event `e`, where one call does: a seat
// ready, a turn, a set, a trick taken, a hand closed before the match's end (the scoreboard)
// and the match's end. `ids` are the seats' user ids by Index(seat); `matchOver` whether the
// match has ended by the time the event is sent. nullopt for a deal, which takes a call per
// member (each its own hand) and more, and for a hand that closes the match, which the match's
// end tells.
std::optional<RoomCall> CallOf(const MatchEvent& e, const std::array<std::string, kSeatCount>& ids,
                               bool matchOver);

}  // namespace fs
