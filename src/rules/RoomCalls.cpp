/*
 * Turns steps of a match into remote calls, each a method name with its list of arguments. CallOf
 * chooses the builder by the event's kind and takes the user id from the event's seat. TimedOutSet
 * builds no call itself; it picks the cards, which SetCall can then carry.
 */
#include "rules/RoomCalls.h"

#include "rules/Arrangement.h"
#include "rules/CardCode.h"
#include "rules/MatchDriver.h"

namespace fs {

RoomCall ReadyCall(const std::string& userId) {
    return {"RPCReady", {userId}};
}

RoomCall TurnCall(const std::string& userId) {
    return {"RPCActivatePlay", {userId}};
}

RoomCall SetCall(const std::string& userId, std::span<const Card* const> cards) {
    // The whole set travels as one string argument, not one argument a card.
    return {"RPCPlayCard", {userId, ListToString(cards)}};
}

RoomCall TrickCall() {
    return {"RPCCalculate", {}};
}

RoomCall ScoreboardCall() {
    return {"RPCScoreboard", {}};
}

RoomCall FinishCall() {
    return {"RPCFinishGame", {}};
}

RoomCall StartRoomCall() {
    return {"RPCStartRoom", {}};
}

RoomCall HandCall(std::span<const Card* const> hand) {
    return {"RPCSetHand", {ListToString(hand)}};
}

RoomCall NewHandCall(const std::array<std::string, kSeatCount>& ids) {
    return {"RPCNewHand", {ids[0], ids[1], ids[2], ids[3]}};
}

CardList TimedOutSet(const MatchState& match, Seat seat) {
    if (match.Phase() != MatchPhase::Play || match.ToPlay() != seat)
        return {};
    CardList order = ArrangeHandQuietly(match.Cards(seat).hand.view());
    // Keeps the front of the arrangement. The seat must hold at least SetSize() cards, since
    // resize would fill a shorter list with null pointers.
    order.resize(static_cast<std::size_t>(match.SetSize()));
    return order;
}

std::optional<RoomCall> CallOf(const MatchEvent& e, const std::array<std::string, kSeatCount>& ids,
                               bool matchOver) {
    // Read before the kind is known, so every event needs a valid seat, even one whose call
    // carries no id.
    const std::string& id = ids[Index(e.seat)];
    switch (e.kind) {
        case EventKind::Dealt:
            return std::nullopt;
        case EventKind::SeatReady:
            return ReadyCall(id);
        case EventKind::TurnOf:
            return TurnCall(id);
        case EventKind::SetPlayed:
            return SetCall(id, e.Cards());
        case EventKind::TrickTaken:
            return TrickCall();
        case EventKind::HandOver:
            if (matchOver)
                return std::nullopt;
            return ScoreboardCall();
        case EventKind::MatchOver:
            return FinishCall();
    }
    return std::nullopt;
}

}  // namespace fs
