/*
 * Plays a dealt hand to its end without timers or events, by fixing the four play orders, laying
 * set after set and handing back the first refusal met.
 */
#include "rules/ClassicPlayout.h"

#include "rules/Arrangement.h"

namespace fs {

namespace {

// Plays the arranged hand from the front: every trick, then the hand end.
Result<> PlayOut(MatchState& match) {
    while (match.Phase() == MatchPhase::Play) {
        // Each pass lays one whole trick. ToPlay is asked again for every set, as the turn moves
        // on with each one played.
        for (int k = 0; k < 4; ++k) {
            if (Result<> r = match.PlayNext(match.ToPlay()); !r)
                return r;
        }
        if (Result<Seat> r = match.TakeTrick(); !r)
            return Result<>::Fail(r.error());
    }
    return match.EndHand();
}

}  // namespace

Result<> PlayClassicHand(MatchState& match) {
    for (Seat seat : kPlayOrder) {
        const CardList arranged = ArrangeHand(match.Cards(seat).hand.view());
        if (Result<> r = match.Arrange(seat, arranged); !r)
            return r;
    }
    return PlayOut(match);
}

Result<> PlayArrangedHand(MatchState& match, const std::array<CardList, kSeatCount>& orders) {
    for (Seat seat : kPlayOrder) {
        if (Result<> r = match.Arrange(seat, orders[Index(seat)]); !r)
            return r;
    }
    return PlayOut(match);
}

Result<SeatTotals> PointsOfHand(const std::array<CardList, kSeatCount>& orders) {
    MatchState match;
    Result<> played = match.Deal(orders);
    // The same orders serve as deal and as arrangement. A refused deal skips the playout and its
    // error is returned below.
    if (played)
        played = PlayArrangedHand(match, orders);
    if (!played)
        return Result<SeatTotals>::Fail(played.error());
    return match.HandPoints(1);
}

}  // namespace fs
