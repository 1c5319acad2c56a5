#include "cards/SetValue.h"

#include <array>
#include <bit>
#include <cstddef>

namespace fs {

namespace {

// Ranks and suits of a set in rank order (highest first, equal ranks in played order).
struct Sorted {
    std::array<int, 4> r{};
    std::array<int, 4> s{};
};

// Sorts by counting, for each card, the cards that come before it: a higher rank, or the same
// rank played earlier. Nothing branches on the cards, which a random set would mispredict.
template <std::size_t N>
Sorted InRankOrder(std::span<const Card* const, N> cards) {
    std::array<int, N> rank{};
    for (std::size_t i = 0; i < N; ++i)
        rank[i] = cards[i]->Rank();
    Sorted out;
    for (std::size_t i = 0; i < N; ++i) {
        std::size_t place = 0;
        for (std::size_t j = 0; j < N; ++j) {
            place += j < i ? rank[j] >= rank[i] : rank[j] > rank[i];
        }
        out.r[place] = rank[i];
        out.s[place] = cards[i]->Suit();
    }
    return out;
}

// The value of the first rule that applies (the last one always does), chosen without a branch:
// a random four-card set falls on the color, pair and indi rules about evenly, and a chain of
// ifs would be mispredicted on most sets.
template <std::size_t N>
int FirstRule(const std::array<bool, N>& applies, const std::array<int, N>& values) {
    unsigned mask = 0;
    for (std::size_t i = 0; i < N; ++i)
        mask |= static_cast<unsigned>(applies[i]) << i;
    return values[static_cast<std::size_t>(std::countr_zero(mask))];
}

// The three-card rules; the first that applies gives the value.
int ThreeCardValue(const Sorted& c) {
    const auto& r = c.r;
    const auto& s = c.s;
    bool suited = s[0] == s[1] && s[1] == s[2];
    bool run = r[0] == r[1] + 1 && r[1] == r[2] + 1;
    bool aceLow = r[0] == 14 && r[1] == 3 && r[2] == 2;
    if (r[0] == r[1] && r[1] == r[2])
        return 200000 * r[0];
    if (suited && run)
        return 5000 * (r[0] + r[1] + r[2]);
    if (suited && aceLow)
        return 185000 + 5000 * r[1];
    if (run)
        return 500 * r[0] + 50 * r[1] + r[2];
    if (aceLow)
        return 500 * r[0] + 50 * r[1] + 2;
    if (suited)
        return 100 * r[0] + 50 * r[1] + r[2];
    if (r[0] == r[1])
        return 20 * (r[0] + r[1]) + r[2];
    return 3 * r[0] + 2 * r[1] + r[2];
}

// The four-card rules, in order.
int FourCardValue(const Sorted& c) {
    const auto& r = c.r;
    const auto& s = c.s;
    bool suitedHigh = s[0] == s[1] && s[1] == s[2];
    bool runHigh = r[0] == r[1] + 1 && r[1] == r[2] + 1;
    bool aceLowHigh = r[0] == 14 && r[1] == 3 && r[2] == 2;
    bool threeSuited = suitedHigh || (s[1] == s[2] && s[2] == s[3]) ||
                       (s[0] == s[2] && s[2] == s[3]) || (s[0] == s[1] && s[1] == s[3]);
    return FirstRule<12>(
        {
            r[0] == r[1] && r[1] == r[2],          // troy in the three highest
            suitedHigh && runHigh,                 // color run in the three highest
            suitedHigh && aceLowHigh,              // ace-low color run in the three highest
            runHigh,                               // run in the three highest
            r[1] == r[2] + 1 && r[2] == r[3] + 1,  // run in the three lowest
            aceLowHigh,                            // ace-low run in the three highest
            r[1] == 14 && r[2] == 3 && r[3] == 2,  // ace-low run in the three lowest
            threeSuited,                           // color
            r[0] == r[1],                          // pair, highest two
            r[1] == r[2],                          // pair, middle two
            r[2] == r[3],                          // pair, lowest two
            true,                                  // indi
        },
        {
            200000 * r[0] + r[3],
            5000 * (r[0] + r[1] + r[2]) + r[3],
            185000 + 5000 * r[1] + r[3],
            500 * r[0] + 50 * r[1] + r[2] + r[3],
            500 * r[0] + 50 * r[1] + r[2] + r[3],
            500 * r[0] + 50 * r[1] + 2,
            500 * r[0] + 50 * r[1] + 3,
            100 * r[0] + 50 * r[1] + r[2] + r[3],
            20 * (r[0] + r[1]) + r[2] + r[3],
            r[0] + 20 * (r[1] + r[2]) + r[3],
            r[0] + r[1] + 40 * r[2],
            3 * r[0] + 2 * r[1] + r[2] + r[3],
        });
}

}  // namespace

int SetValue(std::span<const Card* const> cards) {
    if (cards.size() == 3)
        return ThreeCardValue(InRankOrder(cards.first<3>()));
    if (cards.size() == 4)
        return FourCardValue(InRankOrder(cards.first<4>()));
    return 0;
}

}  // namespace fs
