#pragma once

#include <string>
#include <vector>

#include "cards/Card.h"
#include "platform/engine/Component.h"

namespace fs {

class Player;
class SceneObject;

// Owner of the pack and of the four seats of the table: deals (at random, or rebuilt from
// received lists), has the seats create their card objects and run their deal animations,
// closes every hand, starts play once all four seats are ready, and arranges hands.
class CardManager : public Behaviour {
  public:
    static CardManager* m_instance;

    SceneObject* m_cardTemplate = nullptr;
    SceneObject* m_cardStartPosition = nullptr;
    Player* m_player = nullptr;
    Player* m_playerUp = nullptr;
    Player* m_playerLeft = nullptr;
    Player* m_playerRight = nullptr;
    CardList m_cards;
    std::vector<Player*> m_players;

    // Logs "CardManager ResetDecks" and closes the hand of every seat, bottom, top, left, right.
    void ResetDecks();
    // Random local deal: 13 cards per seat drawn in turn local, right, top, left.
    void DistributeCards();
    // Deal rebuilt from four received lists (local, right, top, left; the first 13 of each),
    // matched onto the pack's records. Refuses (error log line, nothing placed) when fewer than
    // four lists or fewer than 13 cards in one arrive, or a card names no card of the pack.
    // Returns whether the deal was placed.
    bool DistributeCards(const std::vector<std::vector<Card>>& players);
    // The first card of `cards` with the suit and rank of `card`; nullptr when none.
    static const Card* FindRealCard(const CardList& cards, const Card& card);
    void InstantiateCards();
    void DistributeCardAnimation();
    // Starts play once every seat is ready.
    void Ready();
    // The automatic arrangement of a hand.
    CardList GetSortedCards(const CardList& unsorted) const;

  protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

  private:
    void HandOut(std::vector<CardList>& lists);
};

}  // namespace fs
