#pragma once

#include <span>
#include <string>
#include <vector>

#include "cards/CardSeat.h"
#include "platform/engine/Component.h"
#include "platform/engine/Picture.h"
#include "rules/Card.h"

namespace fs {

class CardDisplay;
class CardManager;
class CurvedHand;
class Image;
class PlayerMultiplayer;
class SceneObject;
class SeatRelay;

// One of the four places at the table: the cards dealt to it, its fan, its played set, its won
// pile and its score sheet. What drives it is the behaviour beside it on the same object:
// PlayerController (the local person), PlayerAI (a bot) or, online, PlayerMultiplayer. The
// table's manager drives it as a CardSeat; it reports up through the hooks of seats/SeatHooks.h.
class Player : public Behaviour, public CardSeat {
  public:
    SceneObject* m_cardPosition = nullptr;   // the hand container
    SceneObject* m_tablePosition = nullptr;  // the played set of the current trick
    SceneObject* m_handPosition = nullptr;   // the won pile
    Image* m_readyImage = nullptr;
    Image* m_emojiImage = nullptr;
    // The card objects of the tricks this seat took, to be moved onto its won pile.
    std::vector<CardDisplay*> m_myWinHand;
    std::vector<SceneObject*> m_cardList;  // card objects still held, in playing order
    bool m_ready = false;
    // Online, the seat's PlayerMultiplayer, twice: as the online folder reads it, and as this
    // seat sends through it. PlayerMultiplayer sets and clears both.
    PlayerMultiplayer* m_playerMultiplayer = nullptr;
    SeatRelay* m_relay = nullptr;
    std::string m_playerNickname;
    Sprite m_playerAvatar;
    CurvedHand* m_curvedHand = nullptr;

    // Takes the hand dealt; more than 13 logs "DECK ERRRO" and keeps them all.
    void AddCardsInDeck(const CardList& cards) override;
    // One card object per card of the hand, made from the template under `startContainer`.
    void InstantiateCards(SceneObject* cardTemplate, SceneObject* startContainer) override;
    // Deal animation: a card into the hand every 0.25 s, then after 0.5 s the driver starts.
    Routine DistributeCardAnimation();
    // Starts DistributeCardAnimation on this seat.
    void StartDealAnimation() override;
    void SetEmoji(Sprite image);
    void AutoSortCards();
    // The hint of the local seat: the hand in the strong arrangement of the first seat of the
    // trick tie order, with the hint's seed. A hand of other than 13 cards stays as it is.
    void HintSortCards();
    void SortedDeck(const CardList& sorted);
    void OpenCards();
    // The person declares ready with the hand as it lies. On a table the match drives, this only
    // reports the order: the seat shows ready when the match takes it (MarkReady).
    void Ready();
    // The seat's ready heard from the room.
    void SetReady();
    // Shows the seat ready (its mark), as the match took its order.
    void MarkReady();
    bool GetReady() const override { return m_ready; }
    void ActivateCards();
    void DeactivateCards() override;
    // The local seat's turn heard from the room: the person's controls take it.
    void SetActivatePlay();
    // The seat has the turn on a table the match drives: with `personPlays` the person's controls
    // take it (the play button, automatic play); otherwise the set comes from the match's bot.
    void ShowTurn(bool personPlays);
    // Plays the next set (three cards, or all four when four are left) onto the table.
    void PlayCard();
    // Moves the given cards (matched by suit and rank) from the hand to the table: a set the
    // match took from another device.
    void SetPlayCard(const std::vector<Card>& cards);
    // Moves the card objects of `cards` (the records the match played) from the hand to the
    // table, with the slide sound. A card the hand does not hold is skipped.
    void ShowPlayed(std::span<const Card* const> cards);
    // The seat took the trick of these card objects (the match counts its points).
    void WinCards(const std::vector<CardDisplay*>& cards);
    void Winned();
    void ResetDeck() override;
    bool IsFinish() const;
    void SetPlayerInfo(const std::string& nickname, Sprite avatar);
    Routine CoinAnimation();

    // The cards of the hand's card objects, in playing order.
    CardList CardsInPlayOrder() const;

  protected:
    void Awake() override;

  private:
    void SetDraggablesEnabled(bool enabled);
    // The card objects of the hand, in the order the player left them, become the play order.
    void TakeHandOrder();
    CardList m_dealt;  // the hand dealt, until its card objects are made
    void MoveToTable(SceneObject* cardObject);
};

// Seats the four players at the table of `table` (called before its Awake), in the play cycle
// local, right, top, left.
void SeatPlayers(CardManager& table, Player* local, Player* right, Player* up, Player* left);

// The text form of a card in log lines, for example "3-14".
std::string CardLogText(const Card& card);

}  // namespace fs
