#pragma once

#include <vector>

#include "platform/engine/Registered.h"
#include "rules/Card.h"

namespace fs {

// What the table's manager (CardManager) reports to the match above it. The match controller
// implements it and registers itself; with none registered the reports go nowhere.
class CardEvents : public Registered<CardEvents> {
  public:
    // Every seat's hand was closed (ResetDecks).
    virtual void OnHandClosed() = 0;
    // A deal was handed out: the hands of local, right, top, left (a nullptr is a card held
    // face down on another device).
    virtual void OnDeal(const std::vector<CardList>& hands) = 0;
    // All four seats are ready.
    virtual void StartGame() = 0;

  protected:
    ~CardEvents() = default;
};

}  // namespace fs
