#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "rules/Card.h"

namespace fs {

// The number of deals of the hidden cards a strong decision draws unless told otherwise.
inline constexpr int kStrongSamples = 500;
// The seed of the player's hint, on the table and in `foursets hint` unless told otherwise: the
// same hand always gets the same hint, and asking for one draws nothing from the game's source.
inline constexpr std::uint64_t kHintSeed = 1;

// The decision of a "strong" bot: the play order of its 13 cards with the most expected points.
//
// The bot knows its own cards and that the other 39 are shared among the three other seats. It
// deals those 39 into three hands `samples` times from a source keyed by `seed`, arranges each
// sampled hand with the automatic arrangement (what the other seats do), and values every
// candidate set at every trick against the samples. Given the others' sets a trick is won or
// lost by this seat's set alone, so the expected points of a play order are the sum over the
// four tricks of a figure of that trick and that set: the figures of the 286 three-card sets at
// tricks 1 to 3 and of the 715 four-card sets at trick 4 are computed once, and the best of the
// 1,201,200 play orders is found exactly from them.
//
// `tieRank` is the seat's place in the trick tie order (0 keeps every tie, 3 none). The same
// hand, tie place, seed and sample count always give the same play order.
class StrongArrangement {
  public:
    // `hand`: 13 distinct pack records; `samples` at least 1.
    StrongArrangement(const CardList& hand, int tieRank, std::uint64_t seed,
                      int samples = kStrongSamples);

    // The chosen play order: a permutation of the hand. Each set is in rank order, and the
    // cards of equal rank of the four-card set stand in the order that values it highest.
    const CardList& Best() const { return m_best; }
    // The expected points of Best().
    double BestExpectedPoints() const;
    // The expected points of any permutation of the hand, played in the order given: the sum of
    // the figures of its four sets.
    double ExpectedPoints(const CardList& playOrder) const;
    // The expected points this seat takes in trick `trick` (0 to 3) with `set` (three cards, or
    // four in the last trick), played in the order given.
    double SetFigure(int trick, std::span<const Card* const> set) const;

    // The sampled hands of the three other seats, each in its automatic play order, in the
    // trick tie order of those seats.
    const std::vector<std::array<CardList, 3>>& Samples() const { return m_others; }

  private:
    // For one trick: the samples sorted by the highest set value this seat must exceed to take
    // the trick, and the running sums of the other seats' card points in the trick.
    struct TrickFigures {
        std::vector<int> toBeat;
        std::vector<std::int64_t> pointsBelow;  // pointsBelow[k]: sum over the first k samples
    };

    void Sample(int tieRank, std::uint64_t seed, int samples);
    // The points this seat takes over all samples at `trick` with a set of `value` and `points`.
    std::int64_t TotalAt(int trick, int value, int points) const;
    void Search();

    CardList m_hand;
    std::vector<std::array<CardList, 3>> m_others;
    std::array<TrickFigures, 4> m_tricks;
    CardList m_best;
    std::int64_t m_bestTotal = 0;
};

}  // namespace fs
