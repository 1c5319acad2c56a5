#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rules/Card.h"

namespace fs {

// The card text code: the suit number, "-", the rank number, in decimals without leading zeros
// (3-14 is the ace of spades, 0-2 the two of clubs).
std::string CardToCode(const Card& card);

// Every card of the list as its code, in list order; a card not known (null) as an empty text.
std::vector<std::string> ListToString(std::span<const Card* const> cards);

// Decodes one code into a transient card (suit and rank only). nullopt when the text does not
// split at "-" into two whole numbers; the numbers themselves are not range-checked here.
std::optional<Card> CodeToCard(std::string_view code);

// Decodes a whole list; nullopt when any element fails.
std::optional<std::vector<Card>> StringToList(const std::vector<std::string>& codes);

// True when the card names one of the 52 cards of the pack (suit 0-3, rank 2-14).
bool IsPackFace(const Card& card);

}  // namespace fs
