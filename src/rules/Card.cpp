/*
 * Orders and searches lists of card pointers; the sort moves pointers only, never the records.
 */
#include "rules/Card.h"

#include <algorithm>

namespace fs {

void SortByRank(CardList& cards) {
    SortByRank(std::span<const Card*>(cards));
}

void SortByRank(std::span<const Card*> cards) {
    // Insertion sort: stable, and the fastest for the 13 cards a hand holds.
    for (size_t i = 1; i < cards.size(); ++i) {
        const Card* c = cards[i];
        size_t j = i;
        // The strict comparison stops at an equal rank, which keeps the sort stable: ranks 9, 12,
        // 9 become 12, 9, 9 with the first 9 still ahead.
        while (j > 0 && cards[j - 1]->m_cardNumber < c->m_cardNumber) {
            cards[j] = cards[j - 1];
            --j;
        }
        cards[j] = c;
    }
}

CardList RankOrder(const CardList& cards) {
    CardList out = cards;
    SortByRank(out);
    return out;
}

bool ContainsCard(const CardList& list, const Card* card) {
    return std::find(list.begin(), list.end(), card) != list.end();
}

}  // namespace fs
