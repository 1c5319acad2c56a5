#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "cards/Card.h"
#include "platform/engine/Component.h"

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

    // The four seats of the table, each once as this manager drives it and once as the rest of
    // the game reads it (the same object). Set together by SeatPlayers before Awake.
    struct Seats {
        CardSeat* local = nullptr;
        CardSeat* right = nullptr;
        CardSeat* up = nullptr;
        CardSeat* left = nullptr;
    };

    SceneObject* m_cardTemplate = nullptr;
    SceneObject* m_cardStartPosition = nullptr;
    Seats m_seats;
    Player* m_player = nullptr;
    Player* m_playerUp = nullptr;
    Player* m_playerLeft = nullptr;
    Player* m_playerRight = nullptr;
    CardList m_cards;
    std::vector<Player*> m_players;  // local, top, left, right

    // Logs "CardManager ResetDecks" and closes the hand of every seat, bottom, top, left, right.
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
    // The first card of `cards` with the suit and rank of `card`; nullptr when none.
    static const Card* FindRealCard(const CardList& cards, const Card& card);
    void InstantiateCards();
    void DistributeCardAnimation();
    // Starts play once every seat is ready.
    void Ready();
    // The automatic arrangement of a hand: the groups of three found kind by kind (troys, color
    // runs, runs, colors, pairs), in the order found, then every card left in rank order. The
    // result holds the input's cards, each as often as in the input; the input is not changed.
    // Logs "SORT 1 " ... "SORT 6 " with the arranged and left counts, and an error line when the
    // input does not make exactly 13 arranged cards.
    static CardList GetSortedCards(const CardList& unsorted);
    static CardList GetSortedCards(std::span<const Card* const> unsorted);
    // The same arrangement, writing no log line: for arrangements nobody plays, such as the
    // hundreds of sampled hands behind one strong decision.
    static CardList GetSortedCardsQuietly(std::span<const Card* const> unsorted);

    // The finders of the arrangement (in Arrangement.cpp); each returns a new list and leaves
    // its input alone.
    // Troys (three of a rank) in the order of their first card; logs "troy " and the count.
    static CardList FindTroy(const CardList& unsorted);
    // The runs of each suit, clubs, diamonds, hearts, spades, each suit's from the highest down.
    static CardList FindColorRun(const CardList& unsorted);
    // Runs (three consecutive ranks, ace high) of adjacent cards in rank order, highest first.
    static CardList FindRun(const CardList& unsorted);
    // Colors (the three highest cards of a suit), best value first, the earlier suit on a tie;
    // logs "FindColor " and the count.
    static CardList FindColor(const CardList& unsorted);
    // Pairs in rank order, each followed by the highest card left when it is taken (a pair
    // stands alone when no card is left).
    static CardList FindPair(const CardList& unsorted);
    // A copy in rank order.
    static CardList FindIndi(const CardList& unsorted);
    // The cards of suit `type`, in list order.
    static CardList Divide(const CardList& unsorted, CardType type);

  protected:
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

  private:
    void HandOut(std::vector<CardList>& lists);
    // The seats in the order of m_players.
    std::array<CardSeat*, 4> SeatsInOrder() const;
};

}  // namespace fs
