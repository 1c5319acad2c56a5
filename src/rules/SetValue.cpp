#include "rules/SetValue.h"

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
std::size_t FirstRule(const std::array<bool, N>& applies) {
    unsigned mask = 0;
    for (std::size_t i = 0; i < N; ++i)
        mask |= static_cast<unsigned>(applies[i]) << i;
    return static_cast<std::size_t>(std::countr_zero(mask));
}

// The three-card rules, in order: whether each applies, and its value.
struct Rules3 {
    std::array<bool, 8> applies;
    std::array<int, 8> values;
};
Rules3 ThreeCardRules(const Sorted& c) {
    const auto& r = c.r;
    const auto& s = c.s;
    bool suited = s[0] == s[1] && s[1] == s[2];
    bool run = r[0] == r[1] + 1 && r[1] == r[2] + 1;
    bool aceLow = r[0] == 14 && r[1] == 3 && r[2] == 2;
    return {{r[0] == r[1] && r[1] == r[2], suited && run, suited && aceLow, run, aceLow, suited,
             r[0] == r[1], true},
            {200000 * r[0], 5000 * (r[0] + r[1] + r[2]), 185000 + 5000 * r[1],
             500 * r[0] + 50 * r[1] + r[2], 500 * r[0] + 50 * r[1] + 2,
             100 * r[0] + 50 * r[1] + r[2], 20 * (r[0] + r[1]) + r[2], 3 * r[0] + 2 * r[1] + r[2]}};
}
constexpr std::array<SetKind, 8> kThreeCardKinds{
    SetKind::Troy, SetKind::ColorRun, SetKind::ColorRun, SetKind::Run,
    SetKind::Run,  SetKind::Color,    SetKind::Pair,     SetKind::Indi};

// The four-card rules, in order.
struct Rules4 {
    std::array<bool, 12> applies;
    std::array<int, 12> values;
};
Rules4 FourCardRules(const Sorted& c) {
    const auto& r = c.r;
    const auto& s = c.s;
    bool suitedHigh = s[0] == s[1] && s[1] == s[2];
    bool runHigh = r[0] == r[1] + 1 && r[1] == r[2] + 1;
    bool aceLowHigh = r[0] == 14 && r[1] == 3 && r[2] == 2;
    bool threeSuited = suitedHigh || (s[1] == s[2] && s[2] == s[3]) ||
                       (s[0] == s[2] && s[2] == s[3]) || (s[0] == s[1] && s[1] == s[3]);
    return {{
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
            }};
}
constexpr std::array<SetKind, 12> kFourCardKinds{
    SetKind::Troy, SetKind::ColorRun, SetKind::ColorRun, SetKind::Run,
    SetKind::Run,  SetKind::Run,      SetKind::Run,      SetKind::Color,
    SetKind::Pair, SetKind::Pair,     SetKind::Pair,     SetKind::Indi};

}  // namespace

int SetValue(std::span<const Card* const> cards) {
    if (cards.size() == 3) {
        const Rules3 rules = ThreeCardRules(InRankOrder(cards.first<3>()));
        return rules.values[FirstRule(rules.applies)];
    }
    if (cards.size() == 4) {
        const Rules4 rules = FourCardRules(InRankOrder(cards.first<4>()));
        return rules.values[FirstRule(rules.applies)];
    }
    return 0;
}

std::optional<SetKind> SetKindOf(std::span<const Card* const> cards) {
    if (cards.size() == 3)
        return kThreeCardKinds[FirstRule(ThreeCardRules(InRankOrder(cards.first<3>())).applies)];
    if (cards.size() == 4)
        return kFourCardKinds[FirstRule(FourCardRules(InRankOrder(cards.first<4>())).applies)];
    return std::nullopt;
}

const char* SetKindName(SetKind kind) {
    switch (kind) {
        case SetKind::Troy:
            return "Troy";
        case SetKind::ColorRun:
            return "Color run";
        case SetKind::Run:
            return "Run";
        case SetKind::Color:
            return "Color";
        case SetKind::Pair:
            return "Pair";
        case SetKind::Indi:
            return "Indi";
    }
    return "";
}

}  // namespace fs
