/*
 * Drives a MatchState from arranging to closing without any scene objects, stopping at the first
 * refusal with no rollback of the steps already made.
 */
#include "match/ClassicPlayout.h"

#include "cards/CardManager.h"

namespace fs {

Result<> PlayClassicHand(MatchState& match) {
    for (Seat seat : kPlayOrder) {
        const CardList arranged = CardManager::GetSortedCards(match.Cards(seat).hand.view());
        if (Result<> r = match.Arrange(seat, arranged); !r)
            return r;
    }
    while (match.Phase() == MatchPhase::Play) {
        for (int k = 0; k < 4; ++k) {
            // ToPlay is asked afresh for each set, so the match decides the order of turns.
            if (Result<> r = match.PlayNext(match.ToPlay()); !r)
                return r;
        }
        // TakeTrick's result carries a Seat, so its error has to be wrapped anew for this return
        // type.
        if (Result<Seat> r = match.TakeTrick(); !r)
            return Result<>::Fail(r.error());
    }
    return match.EndHand();
}

}  // namespace fs
