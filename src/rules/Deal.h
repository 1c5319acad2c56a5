#pragma once

#include <array>
#include <span>

#include "rules/Card.h"

namespace fs {

class Random;

// The four hands of a deal, each in the order its cards were dealt.
using DealtHands = std::array<std::array<const Card*, 13>, 4>;

// A random deal of `pack` (52 records): 13 rounds, in each a card drawn for every seat in turn,
// local, right, top, left. Each draw is a whole number below the count of cards not dealt yet,
// the index of the card taken among them in pack order. Returns the four hands in that order.
DealtHands DealRandomHands(std::span<const Card* const, 52> pack, Random& rng);
// The same deal as lists.
std::array<CardList, 4> DealRandom(const CardList& pack, Random& rng);

}  // namespace fs
