#pragma once

#include <array>

#include "rules/Card.h"

namespace fs {

class Random;

// A random deal of `pack` (52 records): 13 rounds, in each a card drawn for every seat in turn,
// local, right, top, left. Returns the four hands in that order.
std::array<CardList, 4> DealRandom(const CardList& pack, Random& rng);

}  // namespace fs
