#pragma once

#include <cstddef>
#include <span>

#include "rules/Card.h"

namespace fs {

// The automatic arrangement of a hand: the groups of three found kind by kind (troys, color
// runs, runs, colors, pairs), in the order found, then every card left in rank order. The result
// holds the input's cards, each as often as in the input; the input is not changed. Logs
// "SORT 1 " ... "SORT 6 " with the arranged and left counts, and an error line when the input
// does not make exactly 13 arranged cards.
CardList ArrangeHand(std::span<const Card* const> hand);
// The same arrangement, writing no log line: for arrangements nobody plays, such as the hundreds
// of sampled hands behind one strong decision, or the bots of a match run without a table.
CardList ArrangeHandQuietly(std::span<const Card* const> hand);
// The same two arrangements written into `out`, which has room for the hand's cards; they
// return the number of cards written (the hand's, unless a record is given twice). Nothing is
// allocated for a hand of distinct faces, as every hand of a match is.
std::size_t ArrangeHandInto(std::span<const Card* const> hand, std::span<const Card*> out);
std::size_t ArrangeHandQuietlyInto(std::span<const Card* const> hand, std::span<const Card*> out);

// The finders of the arrangement; each returns a new list and leaves its input alone.
// Troys (three of a rank) in the order of their first card; logs "troy " and the count.
CardList FindTroy(const CardList& unsorted);
// The runs of each suit, clubs, diamonds, hearts, spades, each suit's from the highest down.
CardList FindColorRun(const CardList& unsorted);
// Runs (three consecutive ranks, ace high) of adjacent cards in rank order, highest first.
CardList FindRun(const CardList& unsorted);
// Colors (the three highest cards of a suit), best value first, the earlier suit on a tie; logs
// "FindColor " and the count.
CardList FindColor(const CardList& unsorted);
// Pairs in rank order, each followed by the highest card left when it is taken (a pair stands
// alone when no card is left).
CardList FindPair(const CardList& unsorted);
// A copy in rank order.
CardList FindIndi(const CardList& unsorted);
// The cards of suit `type`, in list order.
CardList Divide(const CardList& unsorted, CardType type);

}  // namespace fs
