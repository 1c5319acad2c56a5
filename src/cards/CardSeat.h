#pragma once

#include "rules/Card.h"

namespace fs {

class SceneObject;

// One of the four seats as the table's manager (CardManager) drives it: deal, card objects,
// deal animation, ready flag, hand close. The seat of the table (Player) implements it.
class CardSeat {
  public:
    // Replaces the hand with `cards`.
    virtual void AddCardsInDeck(const CardList& cards) = 0;
    // One card object per card of the hand, made from the template under `startContainer`.
    virtual void InstantiateCards(SceneObject* cardTemplate, SceneObject* startContainer) = 0;
    // Starts the seat's deal animation as a timed sequence of the seat.
    virtual void StartDealAnimation() = 0;
    virtual bool GetReady() const = 0;
    virtual void DeactivateCards() = 0;
    // Closes the hand: its points go to the score sheet, the ready flag is cleared.
    virtual void ResetDeck() = 0;

  protected:
    ~CardSeat() = default;
};

}  // namespace fs
