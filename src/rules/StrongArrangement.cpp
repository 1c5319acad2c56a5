#include "rules/StrongArrangement.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <climits>
#include <cstddef>
#include <numeric>
#include <utility>

#include "platform/engine/Random.h"
#include "rules/Arrangement.h"
#include "rules/CardContent.h"
#include "rules/PlayOrder.h"
#include "rules/SetValue.h"

namespace fs {

namespace {

constexpr int kHandSize = 13;
constexpr unsigned kAll = (1u << kHandSize) - 1;
// A set of the hand is named by a mask of its positions in the hand: 13 bits.
constexpr std::size_t kMasks = std::size_t{1} << kHandSize;

// The cards of `mask` in hand order.
CardList CardsOf(const CardList& hand, unsigned mask) {
    CardList out;
    for (unsigned bits = mask; bits != 0; bits &= bits - 1)
        out.push_back(hand[static_cast<std::size_t>(std::countr_zero(bits))]);
    return out;
}

// A four-card set in the order that gives it its highest value. The value depends only on the
// order of cards of equal rank (the set is ranked stably before it is valued), so the result is
// in rank order with equal ranks in the best order; the first best found wins.
CardList BestFourOrder(CardList set) {
    assert(set.size() == 4);
    SortByRank(set);
    std::array<std::size_t, 4> pick{0, 1, 2, 3};
    CardList best = set;
    int bestValue = SetValue(best);
    CardList trial(4);
    while (std::next_permutation(pick.begin(), pick.end())) {
        for (std::size_t i = 0; i < 4; ++i)
            trial[i] = set[pick[i]];
        int value = SetValue(trial);
        if (value > bestValue) {
            bestValue = value;
            best = trial;
        }
    }
    SortByRank(best);
    return best;
}

// Calls `visit(mask)` for every three-card subset of `from`, in increasing order of positions.
template <class Visit>
void ForEachTriple(unsigned from, Visit&& visit) {
    for (unsigned a = from; a != 0; a &= a - 1) {
        unsigned lowA = a & -a;
        for (unsigned b = a & (a - 1); b != 0; b &= b - 1) {
            unsigned lowB = b & -b;
            for (unsigned c = b & (b - 1); c != 0; c &= c - 1)
                visit(lowA | lowB | (c & -c));
        }
    }
}

}  // namespace

StrongArrangement::StrongArrangement(const CardList& hand, int tieRank, std::uint64_t seed,
                                     int samples)
    : m_hand(hand) {
    assert(m_hand.size() == kHandSize);
    assert(tieRank >= 0 && tieRank < 4);
    assert(samples >= 1);
    Sample(tieRank, seed, samples);
    Search();
}

void StrongArrangement::Sample(int tieRank, std::uint64_t seed, int samples) {
    CardList hidden;
    for (const Card& c : CardContent::Pack()) {
        if (!ContainsCard(m_hand, &c))
            hidden.push_back(&c);
    }
    assert(hidden.size() == 39);
    const std::size_t count = static_cast<std::size_t>(samples);
    // Per trick, each sample's value to beat and the others' points in the trick.
    std::array<std::vector<std::pair<int, int>>, 4> perTrick;
    for (auto& figures : perTrick)
        figures.reserve(count);
    m_others.reserve(count);
    Random rng(seed);
    for (std::size_t s = 0; s < count; ++s) {
        // Shuffling the first 26 places deals the last 13 at random too.
        for (int i = 0; i < 26; ++i)
            std::swap(hidden[static_cast<std::size_t>(i)],
                      hidden[static_cast<std::size_t>(rng.Range(i, 39))]);
        std::array<CardList, 3> others;
        for (std::size_t k = 0; k < others.size(); ++k) {
            auto first = hidden.begin() + static_cast<std::ptrdiff_t>(k * kHandSize);
            others[k] = ArrangeHandQuietly(std::span<const Card* const>(&*first, kHandSize));
        }
        for (int trick = 0; trick < 4; ++trick) {
            int toBeat = INT_MIN;
            int points = 0;
            for (int k = 0; k < 3; ++k) {
                std::span<const Card* const> set =
                    SetOfTrick(others[static_cast<std::size_t>(k)], trick);
                // The other seats fill the tie places around this one, in order. A seat
                // earlier in the tie order keeps an equal value; this seat keeps it against
                // a later one, so there one less is enough to beat.
                int place = k < tieRank ? k : k + 1;
                int value = SetValue(set);
                toBeat = std::max(toBeat, place < tieRank ? value : value - 1);
                points += PointsOf(set);
            }
            perTrick[static_cast<std::size_t>(trick)].emplace_back(toBeat, points);
        }
        m_others.push_back(std::move(others));
    }
    for (std::size_t trick = 0; trick < 4; ++trick) {
        auto& figures = perTrick[trick];
        std::sort(figures.begin(), figures.end());
        TrickFigures& out = m_tricks[trick];
        out.toBeat.resize(count);
        out.pointsBelow.assign(count + 1, 0);
        for (std::size_t s = 0; s < count; ++s) {
            out.toBeat[s] = figures[s].first;
            out.pointsBelow[s + 1] = out.pointsBelow[s] + figures[s].second;
        }
    }
}

std::int64_t StrongArrangement::TotalAt(int trick, int value, int points) const {
    const TrickFigures& f = m_tricks[static_cast<std::size_t>(trick)];
    // The samples whose value to beat lies below `value` are the tricks this set takes.
    auto won = static_cast<std::size_t>(std::lower_bound(f.toBeat.begin(), f.toBeat.end(), value) -
                                        f.toBeat.begin());
    return static_cast<std::int64_t>(won) * points + f.pointsBelow[won];
}

void StrongArrangement::Search() {
    // The total points of every set at every trick it can be played in, by mask.
    std::array<std::vector<std::int64_t>, 4> total;
    for (auto& t : total)
        t.assign(kMasks, 0);
    for (unsigned mask = 0; mask < kMasks; ++mask) {
        int size = std::popcount(mask);
        if (size != 3 && size != 4)
            continue;
        CardList set = CardsOf(m_hand, mask);
        if (size == 4)
            set = BestFourOrder(std::move(set));
        int value = SetValue(set);
        int points = PointsOf(set);
        if (size == 3) {
            for (int trick = 0; trick < 3; ++trick)
                total[static_cast<std::size_t>(trick)][mask] = TotalAt(trick, value, points);
        } else {
            total[3][mask] = TotalAt(3, value, points);
        }
    }
    // The best last two sets of every seven cards: the third set and the four-card rest.
    std::vector<std::int64_t> lastTwo(kMasks, -1);
    std::vector<unsigned> lastTwoThird(kMasks, 0);
    for (unsigned seven = 0; seven < kMasks; ++seven) {
        if (std::popcount(seven) != 7)
            continue;
        ForEachTriple(seven, [&](unsigned third) {
            std::int64_t sum = total[2][third] + total[3][seven ^ third];
            if (sum > lastTwo[seven]) {
                lastTwo[seven] = sum;
                lastTwoThird[seven] = third;
            }
        });
    }
    // Every first and second set; with the best last two of the rest this covers every play
    // order, and the first best in this order of search wins.
    std::int64_t best = -1;
    unsigned bestFirst = 0;
    unsigned bestSecond = 0;
    ForEachTriple(kAll, [&](unsigned first) {
        ForEachTriple(kAll ^ first, [&](unsigned second) {
            unsigned rest = kAll ^ first ^ second;
            std::int64_t sum = total[0][first] + total[1][second] + lastTwo[rest];
            if (sum > best) {
                best = sum;
                bestFirst = first;
                bestSecond = second;
            }
        });
    });
    unsigned rest = kAll ^ bestFirst ^ bestSecond;
    unsigned third = lastTwoThird[rest];
    m_best.clear();
    for (unsigned mask : {bestFirst, bestSecond, third}) {
        CardList set = RankOrder(CardsOf(m_hand, mask));
        m_best.insert(m_best.end(), set.begin(), set.end());
    }
    CardList four = BestFourOrder(CardsOf(m_hand, rest ^ third));
    m_best.insert(m_best.end(), four.begin(), four.end());
    m_bestTotal = best;
}

double StrongArrangement::BestExpectedPoints() const {
    return static_cast<double>(m_bestTotal) / static_cast<double>(m_others.size());
}

double StrongArrangement::ExpectedPoints(const CardList& playOrder) const {
    assert(playOrder.size() == kHandSize);
    assert(std::is_permutation(playOrder.begin(), playOrder.end(), m_hand.begin()));
    std::int64_t sum = 0;
    for (int trick = 0; trick < 4; ++trick) {
        std::span<const Card* const> set = SetOfTrick(playOrder, trick);
        sum += TotalAt(trick, SetValue(set), PointsOf(set));
    }
    return static_cast<double>(sum) / static_cast<double>(m_others.size());
}

double StrongArrangement::SetFigure(int trick, std::span<const Card* const> set) const {
    assert(trick >= 0 && trick < 4);
    assert(set.size() == (trick == 3 ? 4u : 3u));
    return static_cast<double>(TotalAt(trick, SetValue(set), PointsOf(set))) /
           static_cast<double>(m_others.size());
}

}  // namespace fs
