#pragma once

#include <algorithm>
#include <string>

#include "protocol/DealProof.h"
#include "protocol/MatchJournal.h"

namespace fs::test {

// The fixed secret of every sample hand.
inline std::string SampleSecret(int hand) {
    std::string secret(64, '0');
    secret[63] = static_cast<char>('0' + hand % 10);
    secret[0] = 'a';
    return secret;
}

// A complete, honest record of `hands` hands seen from seat `ownSeat`: hand h deals the pack
// rotated by 5h cards, committed with SampleSecret(h); every seat plays its hand in deal
// order as sets of 3, 3, 3 and 4.
inline protocol::MatchJournal SampleJournal(int hands = 2, int ownSeat = 1) {
    protocol::MatchJournal j;
    j.matchId = "m-1";
    j.room = "room#7#";
    j.ownSeat = ownSeat;
    for (int s = 0; s < 4; ++s)
        j.seats[s] = {"user" + std::to_string(s), "Nick" + std::to_string(s)};
    for (int h = 1; h <= hands; ++h) {
        std::vector<std::string> order = protocol::PackCodes();
        std::rotate(order.begin(), order.begin() + 5 * h % 52, order.end());
        protocol::JournalHand hand;
        hand.hand = h;
        hand.commitment = protocol::CommitDeal(h, order, SampleSecret(h));
        auto dealt = protocol::DealtHands(order);
        if (ownSeat >= 0)
            hand.dealt = dealt[ownSeat];
        const int sizes[4] = {3, 3, 3, 4};
        int at = 0;
        for (int size : sizes) {
            for (int s = 0; s < 4; ++s) {
                hand.sets.push_back({s, std::vector<std::string>(dealt[s].begin() + at,
                                                                 dealt[s].begin() + at + size)});
            }
            at += size;
        }
        hand.reveal = protocol::JournalReveal{order, SampleSecret(h)};
        j.hands.push_back(std::move(hand));
    }
    j.ranking = {{2, 230}, {0, 200}, {1, 150}, {3, 100}};
    return j;
}

}  // namespace fs::test
