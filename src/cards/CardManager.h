#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "rules/Arrangement.h"
#include "rules/Card.h"
#include "rules/Seat.h"

namespace fs {

class CardSeat;
class Player;
class SceneObject;

// Owner of the pack and of the four seats of the table: deals (at random, or rebuilt from
// received lists), has the seats create their card objects and run their deal animations,
// closes every hand, starts play once all four seats are ready, and arranges hands. It drives
// the seats through CardSeat and reports to the match through CardEvents.
class CardManager : public Behaviour {
  public:
    static CardManager* m_instance;

    SceneObject* m_cardTemplate = nullptr;
    SceneObject* m_cardStartPosition = nullptr;
    // The four seats of the table, each once as this manager drives it (indexed by
    // Index(seat)) and once as the rest of the game reads it (the same object). Set together by
    // SeatPlayers before Awake.
    std::array<CardSeat*, kSeatCount> m_seats{};
    Player* m_player = nullptr;
    Player* m_playerUp = nullptr;
    Player* m_playerLeft = nullptr;
    Player* m_playerRight = nullptr;
    CardList m_cards;

    // The seat object at a place of this table (local is this device's own seat).
    Player* SeatAt(Seat seat) const;

    // Logs "CardManager ResetDecks" and closes the hand of every seat, in the trick tie order.
    void ResetDecks();
    // Random local deal: 13 cards per seat drawn in turn local, right, top, left.
    void DistributeCards();
    // Deal rebuilt from four received lists (local, right, top, left; the first 13 of each),
    // matched onto the pack's records. Refuses (error log line, nothing placed) when fewer than
    // four lists or fewer than 13 cards in one arrive, or a card names no card of the pack.
    // Returns whether the deal was placed.
    bool DistributeCards(const std::vector<std::vector<Card>>& players);
    // Online, on a device that does not deal: the own seat gets `own` (its first 13 cards,
    // matched onto the pack) and every other seat 13 face-down card objects that name no card
    // until they are played. Refuses like the four-hand deal; returns whether it was placed.
    bool DistributeOwnHand(const std::vector<Card>& own);
    // A deal the match made (local, right, top, left): each seat takes its hand and makes its
    // card objects, and the match hears of it (OnDeal) as of any deal.
    void DistributeDealt(std::vector<CardList> lists) { HandOut(lists); }
    // The first card of `cards` with the suit and rank of `card`; nullptr when none.
    static const Card* FindRealCard(const CardList& cards, const Card& card);
    void InstantiateCards();
    void DistributeCardAnimation();
    // Starts play once every seat is ready.
    void Ready();
    // The automatic arrangement (rules/Arrangement.h: ArrangeHand, logged, and
    // ArrangeHandQuietly), as the table's seats call it.
    static CardList GetSortedCards(const CardList& unsorted) { return ArrangeHand(unsorted); }
    static CardList GetSortedCards(std::span<const Card* const> unsorted) {
        return ArrangeHand(unsorted);
    }
    static CardList GetSortedCardsQuietly(std::span<const Card* const> unsorted) {
        return ArrangeHandQuietly(unsorted);
    }

  protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

  private:
    void HandOut(std::vector<CardList>& lists);
};

}  // namespace fs
