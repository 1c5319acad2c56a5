#include "cards/SetValue.h"

#include <array>

namespace fs {

namespace {

// Ranks and suits of a set in rank order (highest first, equal ranks in played order).
struct Sorted {
    std::array<int, 4> r{};
    std::array<int, 4> s{};
};

Sorted InRankOrder(std::span<const Card* const> cards) {
    Sorted out;
    for (std::size_t i = 0; i < cards.size(); ++i) {
        int rank = cards[i]->Rank();
        int suit = cards[i]->Suit();
        std::size_t j = i;
        while (j > 0 && out.r[j - 1] < rank) {
            out.r[j] = out.r[j - 1];
            out.s[j] = out.s[j - 1];
            --j;
        }
        out.r[j] = rank;
        out.s[j] = suit;
    }
    return out;
}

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

int FourCardValue(const Sorted& c) {
    const auto& r = c.r;
    const auto& s = c.s;
    bool suitedHigh = s[0] == s[1] && s[1] == s[2];
    bool runHigh = r[0] == r[1] + 1 && r[1] == r[2] + 1;
    bool aceLowHigh = r[0] == 14 && r[1] == 3 && r[2] == 2;
    if (r[0] == r[1] && r[1] == r[2])
        return 200000 * r[0] + r[3];
    if (suitedHigh && runHigh)
        return 5000 * (r[0] + r[1] + r[2]) + r[3];
    if (suitedHigh && aceLowHigh)
        return 185000 + 5000 * r[1] + r[3];
    if (runHigh)
        return 500 * r[0] + 50 * r[1] + r[2] + r[3];
    if (r[1] == r[2] + 1 && r[2] == r[3] + 1)
        return 500 * r[0] + 50 * r[1] + r[2] + r[3];
    if (aceLowHigh)
        return 500 * r[0] + 50 * r[1] + 2;
    if (r[1] == 14 && r[2] == 3 && r[3] == 2)
        return 500 * r[0] + 50 * r[1] + 3;
    bool threeSuited = suitedHigh || (s[1] == s[2] && s[2] == s[3]) ||
                       (s[0] == s[2] && s[2] == s[3]) || (s[0] == s[1] && s[1] == s[3]);
    if (threeSuited)
        return 100 * r[0] + 50 * r[1] + r[2] + r[3];
    if (r[0] == r[1])
        return 20 * (r[0] + r[1]) + r[2] + r[3];
    if (r[1] == r[2])
        return r[0] + 20 * (r[1] + r[2]) + r[3];
    if (r[2] == r[3])
        return r[0] + r[1] + 40 * r[2];
    return 3 * r[0] + 2 * r[1] + r[2] + r[3];
}

}  // namespace

int SetValue(std::span<const Card* const> cards) {
    if (cards.size() == 3)
        return ThreeCardValue(InRankOrder(cards));
    if (cards.size() == 4)
        return FourCardValue(InRankOrder(cards));
    return 0;
}

}  // namespace fs
