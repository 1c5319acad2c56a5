/*
 * Fills the 52 card records on first use and returns the same static array from then on, so a card
 * can be held by its address for as long as the program runs.
 */
#include "rules/CardContent.h"

#include "rules/CardCode.h"

namespace fs {

CardScore CardContent::PointsOf(CardNumber rank) {
    switch (rank) {
        case CardNumber::nA:
        case CardNumber::nK:
        case CardNumber::nQ:
        case CardNumber::nJ:
        case CardNumber::n10:
            return CardScore::s10;
        case CardNumber::n5:
            return CardScore::s5;
        default:
            return CardScore{0};
    }
}

const std::array<Card, 52>& CardContent::Pack() {
    static const std::array<Card, 52> pack = [] {
        std::array<Card, 52> cards;
        int i = 0;
        for (int suit = 0; suit < 4; ++suit) {
            for (int rank = 2; rank <= 14; ++rank) {
                // Suit and rank are set first because PointsOf and CardToCode read them. The last
                // record, suit 3 and rank 14, gets 10 points and the sprite named "card 3-14".
                Card& c = cards[i++];
                c.m_cardType = static_cast<CardType>(suit);
                c.m_cardNumber = static_cast<CardNumber>(rank);
                c.m_cardScore = PointsOf(c.m_cardNumber);
                c.m_sprite = NamedSprite("card " + CardToCode(c));
            }
        }
        return cards;
    }();
    return pack;
}

const Sprite& CardContent::Back() {
    static const Sprite back = NamedSprite("card back");
    return back;
}

}  // namespace fs
