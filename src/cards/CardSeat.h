#pragma once

#include "rules/Card.h"

namespace fs {

class SceneObject;

// One of the four seats as the table's manager (CardManager) drives it: deal, card objects,
// deal animation, ready flag, hand close. The seat of the table (Player) implements it.
class CardSeat {
  public:
    // The hand dealt to the seat, kept until InstantiateCards makes its card objects.
    virtual void AddCardsInDeck(const CardList& cards) = 0;
    // One card object per card of the hand dealt, made from the template under
    // `startContainer`; from then on the card objects are the seat's hand.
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
